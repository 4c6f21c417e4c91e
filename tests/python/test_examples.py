"""The README's examples on a clip made by ffmpeg: the PyAV one, written
losslessly, gives exactly the frames of the library called directly on the
decoded pictures; the OpenCV one runs through."""
import ctypes
import importlib.util
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import zetconv2 as zc
from conftest import ptr

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "python", "examples")
W, H, FRAMES = 128, 96, 9
pytestmark = pytest.mark.skipif(shutil.which("ffmpeg") is None, reason="ffmpeg not installed")


@pytest.fixture(scope="module")
def clip(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("clip") / "noisy.mkv")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=25",
                    "-frames:v", str(FRAMES), "-vf", "noise=alls=20:allf=t", "-c:v", "ffv1", "-pix_fmt",
                    "yuv420p", path], check=True)
    return path


def run_example(name, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *args], env=env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


def load_example(name):
    spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(EXAMPLES, name))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_pyav_example_gives_the_library_frames(ref, clip, tmp_path):
    av = pytest.importorskip("av")
    example = load_example("denoise_effect.py")
    out = str(tmp_path / "out.mkv")
    png = str(tmp_path / "frame.png")
    assert f"{FRAMES} frames of {W}x{H}" in run_example("denoise_effect.py", clip, out, "--codec", "ffv1",
                                                        "--snapshot", "4", png)
    assert os.path.getsize(png) > 0
    with av.open(out) as f:
        got = [fr.to_ndarray(format="yuv420p") for fr in f.decode(video=0)]
    with av.open(clip) as f:
        inputs = [fr.to_ndarray(format="bgra") for fr in f.decode(video=0)]

    # The same road through the C++ library: effect, overlay, RGB32 to
    # planar, then the noise filter over the sequence.
    mask = example.glow_mask(H, W)
    badge = zc.premultiply(example.badge(H, W))[::-1]  # the library reads overlays bottom-up
    masks, mask_table = ref.bitmaps([mask])
    overlays, overlay_table = ref.bitmaps([badge])
    blocks = np.zeros((FRAMES, H * 3 // 2, W), np.uint8)
    for n, bgra in enumerate(inputs):
        frame = np.ascontiguousarray(bgra)
        assert ref.ref.ref_effect(zc.cpu_features(), 7, mask_table, 1, W, H, ptr(frame), W, H, 1, None)
        assert ref.ref.ref_overlay(overlay_table, 1, W, H, ptr(frame), n, W, H, 1, None)
        y, u, v = ref.to_planar("RGB32", frame, W, H)
        blocks[n] = np.concatenate([y.reshape(-1), u.reshape(-1), v.reshape(-1)]).reshape(H * 3 // 2, W)
    accel = int(bool(zc.cpu_features() & 8))
    last = blocks[-1].copy()
    delivered = (ctypes.c_int * FRAMES)()
    ref.ref.ref_video_filter(accel, 0, 0, ptr(last), 1, W, H, delivered, 1, None)  # spatial only
    ref.ref.ref_video_filter(accel, 0, 2, ptr(blocks), FRAMES, W, H, delivered, 1, None)
    assert list(delivered) == [0] + [1] * (FRAMES - 1)
    expected = list(blocks[1:]) + [last]
    assert len(got) == len(expected)
    for g, e in zip(got, expected):
        np.testing.assert_array_equal(g, e)


def test_opencv_example_runs(clip, tmp_path):
    cv2 = pytest.importorskip("cv2")
    out = str(tmp_path / "out.avi")
    assert f"{FRAMES} frames of {W}x{H}" in run_example("opencv_frames.py", clip, out)
    cap = cv2.VideoCapture(out)
    count = 0
    while True:
        ok, frame = cap.read()
        if not ok:
            break
        assert frame.shape == (H, W, 3)
        count += 1
    assert count == FRAMES
