#!/usr/bin/python3
"""The same road with OpenCV arrays: cv2 frames are BGR, (H, W, 3) uint8 with
blue first in memory, which is ZetConv2's "RGB24" (and BGRA is "RGB32").

    opencv_frames.py IN OUT [--effect warm-wash]

Writes OUT with cv2.VideoWriter (MJPG in an .avi works everywhere)."""
import argparse

import cv2
import numpy as np

import zetconv2 as zc


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--effect", default="warm-wash")
    args = p.parse_args()

    cap = cv2.VideoCapture(args.input)
    ok, bgr = cap.read()
    if not ok:
        raise SystemExit(f"cannot read {args.input}")
    h, w = bgr.shape[0] & ~1, bgr.shape[1] & ~1
    writer = cv2.VideoWriter(args.output, cv2.VideoWriter_fourcc(*"MJPG"), cap.get(cv2.CAP_PROP_FPS) or 25, (w, h))
    fx = zc.DFSFilter()
    mask = np.zeros((h, w, 4), np.uint8)
    mask[..., 2] = np.linspace(0, 200, w, dtype=np.uint8)  # red rising to the right
    fx.select(args.effect, [mask] * zc.DFSFilter.mask_count(args.effect))
    denoise = zc.VideoFilter()
    block = np.empty((h * 3 // 2, w), np.uint8)
    frames = 0

    def emit(picture):
        nonlocal frames
        writer.write(zc.from_i420(*zc.i420_planes(picture), "RGB24"))  # back to BGR for cv2
        frames += 1

    while ok:
        bgra = zc.to_rgb32(bgr[:h, :w], "RGB24")  # BGR -> BGRA (RGB32), alpha 255
        fx.apply(bgra, out=bgra)
        zc.to_i420(bgra, "RGB32", out=block)
        denoise.spatial(block, out=block)
        if denoise.temporal(block, out=block) is not None:
            emit(block)
        ok, bgr = cap.read()
    held = denoise.flush()
    if held is not None:
        emit(held)
    writer.release()
    print(f"{frames} frames of {w}x{h} written to {args.output}")


if __name__ == "__main__":
    main()
