"""The hand-written numpy effect 7 of the speed comparison gives the
library's bytes, at every processor level the filter can use."""
import os
import sys

import numpy as np
import pytest

import zetconv2 as zc

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "python"))
from effect7_numpy import effect7  # noqa: E402


@pytest.mark.parametrize("cpu", sorted({0, zc.cpu_features() & 1, zc.cpu_features()}))
def test_numpy_effect7_gives_the_library_bytes(cpu):
    rng = np.random.default_rng(7)
    frame = rng.integers(0, 256, (72, 128, 4), dtype=np.uint8)
    mask = rng.integers(0, 256, (72, 128, 4), dtype=np.uint8)
    f = zc.DFSFilter(cpu)
    f.select(7, [mask])
    np.testing.assert_array_equal(f.apply(frame), effect7(frame, mask, screen_alpha=cpu != 0))
