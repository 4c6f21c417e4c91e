"""Shared fixtures: the package, the library and the reference helper
(the library's functions and classes called directly through ctypes)."""
import ctypes
import os

import numpy as np
import pytest

import zetconv2 as zc

_P = ctypes.c_void_p
_I = ctypes.c_int


def ptr(a):
    """Address of an array's first byte."""
    return ctypes.c_void_p(a.ctypes.data)


class Reference:
    """The C++ library on numpy arrays, without the binding in between."""

    # C function of each packed format, both directions.
    TO = {"RGB32": "MMXRGB32ToYV12", "RGB24": "MMXRGB24ToYV12", "XRGB": "XRGBToYV12",
          "RGBX": "RGBXToYV12", "XBGR": "XBGRToYV12", "RGB555": "RGB555ToYV12",
          "RGB565": "RGB565ToYV12", "YUY2": "MMXYUY2ToYV12", "UYVY": "MMXUYVYToYV12"}
    FROM = {"RGB32": "MMXYV12ToRGB32", "RGB24": "MMXYV12ToRGB24", "XRGB": "YV12ToXRGB",
            "RGBX": "YV12ToRGBX", "XBGR": "YV12ToXBGR", "RGB555": "YV12ToRGB555",
            "RGB565": "YV12ToRGB565", "YUY2": "MMXYV12ToYUY2", "UYVY": "MMXYV12ToUYVY"}

    def __init__(self):
        self.lib = ctypes.CDLL(os.environ["ZC_LIBRARY"])
        self.ref = ctypes.CDLL(os.environ["ZC_PY_REFERENCE"])
        r = self.ref
        d = ctypes.POINTER(ctypes.c_double)
        r.ref_to_planar.argtypes = [_P, _P, _I, _P, _P, _P, _I, _I, _I, _I, _I, _I, d]
        r.ref_from_planar.argtypes = [_P, _P, _I, _P, _P, _P, _I, _I, _I, _I, _I, _I, d]
        r.ref_new_scale.argtypes = [_P, ctypes.c_uint32, _I, _I, _I, _I, _I, _P, _I, d]
        r.ref_resample.argtypes = [ctypes.c_uint32, _P, _I, _I, _P, _I, _I, _I, d]
        r.ref_cov_resize.argtypes = [_I, _P, _I, _I, _P, _I, _I, _I, d]
        r.ref_video_filter.argtypes = [_I, _I, _I, _P, _I, _I, _I, _P, _I, d]
        r.ref_video_filter.restype = None
        r.ref_effect.argtypes = [ctypes.c_uint32, _I, _P, _I, _I, _I, _P, _I, _I, _I, d]
        r.ref_overlay.argtypes = [_P, _I, _I, _I, _P, _I, _I, _I, _I, d]
        r.ref_repack.argtypes = [_I, _P, _P, _I, _I, _I, _I, d]
        r.ref_repack.restype = None

    def fn(self, name):
        return ctypes.cast(getattr(self.lib, name), ctypes.c_void_p)

    @staticmethod
    def timing(ns):
        return None if ns is None else ctypes.byref(ns)

    def to_planar(self, fmt, frame, w, h, flip=False, reps=1, ns=None):
        """(y, u, v) of a C-contiguous packed frame whose picture is w x h."""
        cw, ch = (w + 1) // 2, (h + 1) // 2
        y = np.zeros((h, w), np.uint8)
        u = np.zeros((ch, cw), np.uint8)
        v = np.zeros((ch, cw), np.uint8)
        frame = np.ascontiguousarray(frame)
        stride = frame[0].nbytes if len(frame) else 0
        self.ref.ref_to_planar(self.fn(self.TO[fmt]), ptr(frame), stride, ptr(y), ptr(u), ptr(v), w, cw, w, h,
                               int(flip), reps, self.timing(ns))
        return y, u, v

    def from_planar(self, fmt, y, u, v, out, flip=False, reps=1, ns=None):
        h, w = y.shape
        y, u, v = (np.ascontiguousarray(p) for p in (y, u, v))
        stride = out[0].nbytes if len(out) else 0
        self.ref.ref_from_planar(self.fn(self.FROM[fmt]), ptr(out), stride, ptr(y), ptr(u), ptr(v), w,
                                 u.shape[1], w, h, int(flip), reps, self.timing(ns))
        return out

    @staticmethod
    def bitmaps(pictures):
        arrays = [np.ascontiguousarray(p) for p in pictures]
        table = (ctypes.c_void_p * max(1, len(arrays)))(*[a.ctypes.data for a in arrays])
        return arrays, table


@pytest.fixture(scope="session")
def ref():
    return Reference()


@pytest.fixture
def rng():
    return np.random.default_rng(20270102)


def random_frame(rng, shape, dtype=np.uint8):
    info = np.iinfo(dtype)
    return rng.integers(0, int(info.max) + 1, size=shape, dtype=dtype)


def smooth_frame(rng, h, w, channels=4, noise=6):
    """A picture with structure (gradients and shapes) plus noise: what the
    denoiser and the effects see in practice, not only random bytes."""
    yy, xx = np.mgrid[0:h, 0:w]
    base = np.stack([(xx * 255 // max(1, w - 1)), (yy * 255 // max(1, h - 1)),
                     ((xx + yy) * 127 // max(1, w + h - 2)) + 64 * ((xx // 16 + yy // 16) % 2),
                     np.full_like(xx, 255)], axis=-1)[..., :channels]
    base = base + rng.integers(-noise, noise + 1, size=base.shape)
    return np.clip(base, 0, 255).astype(np.uint8)


# Packed frame of each format for a picture of h x w (YUY2/UYVY: w even).
def packed_shape(fmt, h, w):
    if fmt in ("RGB32", "XRGB", "RGBX", "XBGR"):
        return (h, w, 4), np.uint8
    if fmt == "RGB24":
        return (h, w, 3), np.uint8
    if fmt in ("RGB555", "RGB565"):
        return (h, w), np.dtype("<u2")
    return (h, 2 * ((w + 1) // 2), 2), np.uint8


FORMATS = list(zc.FORMATS)
