"""ZetConv2 on numpy arrays: conversions, scalers, noise filter, effects and
overlays of the ZetConv2 video library, bit-exact with its C++ interface.

Frames are numpy arrays.  Packed pixel formats are named by their bytes in
memory order (FORMATS): RGB32 is (H, W, 4) uint8 blue, green, red, fourth
byte; RGB24 (H, W, 3); XRGB, RGBX, XBGR (H, W, 4); RGB555 and RGB565 (H, W)
little-endian uint16; YUY2 and UYVY (H, W, 2).  Planar 4:2:0 is three arrays
y (H, W), u and v (ceil(H/2), ceil(W/2)), or one (H * 3 / 2, W) block (see
i420_planes()) for the classes that take one.

Functions: to_i420, from_i420, to_rgb32, i420_planes, premultiply,
cpu_features.  Classes: NewScale, YV12Resampler, CovRGBYV12Resize,
VideoFilter, DFSFilter, VideoBgMgr, and ThreadTeam, which every per-frame
call takes as team= to run one frame as row bands on several cores (the same
bytes).

Results are new arrays, or written into an out= array of the right shape and
dtype (numpy style); the in-place operations of the filters, effects and
overlays take out=frame.  Every library call runs without the interpreter
lock, so threads can process frames concurrently; one object serves one call
at a time.  Wrong shapes, dtypes, sizes or names raise ValueError with the
expected values.
"""

from ._zetconv2 import (  # noqa: F401
    EFFECTS,
    FORMATS,
    CovRGBYV12Resize,
    DFSFilter,
    NewScale,
    ThreadTeam,
    VideoBgMgr,
    VideoFilter,
    YV12Resampler,
    __version__,
    cpu_features,
    from_i420,
    i420_planes,
    premultiply,
    to_i420,
    to_rgb32,
)

__all__ = [
    "EFFECTS",
    "FORMATS",
    "CovRGBYV12Resize",
    "DFSFilter",
    "NewScale",
    "ThreadTeam",
    "VideoBgMgr",
    "VideoFilter",
    "YV12Resampler",
    "cpu_features",
    "from_i420",
    "i420_planes",
    "premultiply",
    "to_i420",
    "to_rgb32",
]
