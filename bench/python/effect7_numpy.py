"""Effect 7 (warm-wash) written by hand in numpy, for the comparison with
zetconv2.DFSFilter: the mask is screened onto the frame, then each colour
channel goes through its tone curve.  Gives the library's bytes."""
import numpy as np

# Knots of the three curves at inputs 0, 16, ..., 240.
KNOTS_B = (41, 48, 57, 65, 72, 79, 86, 91, 96, 104, 109, 115, 122, 132, 143, 154)
KNOTS_G = (4, 10, 20, 34, 52, 73, 94, 117, 139, 157, 177, 192, 204, 214, 223, 229)
KNOTS_R = (23, 41, 63, 87, 115, 139, 163, 185, 204, 219, 230, 238, 244, 247, 250, 252)


def knot_curve(knots):
    """256-entry curve: linear between knots (floor), flat after 240."""
    k = np.asarray(knots, np.int32)
    x = np.arange(240)
    i, f = x >> 4, x & 15
    body = k[i] + (((k[i + 1] - k[i]) * f) >> 4)
    return np.concatenate([body, np.full(16, k[15])]).astype(np.uint8)


CURVES = np.stack([knot_curve(KNOTS_B), knot_curve(KNOTS_G), knot_curve(KNOTS_R)])


def screen(a, b):
    """255 - ((255 - a) * (255 - b) >> 8), on int32 arrays."""
    return 255 - (((255 - a) * (255 - b)) >> 8)


def effect7(frame, mask, screen_alpha=True):
    """frame, mask: (H, W, 4) uint8 (blue, green, red, fourth byte).  The
    vector code of the library screens the fourth byte as well
    (screen_alpha=True); its plain code leaves it."""
    s = screen(frame.astype(np.int32), mask.astype(np.int32))
    out = np.empty_like(frame)
    for c in range(3):
        out[..., c] = CURVES[c][s[..., c]]
    out[..., 3] = s[..., 3] if screen_alpha else frame[..., 3]
    return out
