#!/usr/bin/python3
"""Reads a video with PyAV, gives every frame an effect and an overlay,
denoises it (spatial and temporal) and writes it back: the road a captured
frame takes through ZetConv2, on numpy arrays.

    denoise_effect.py IN OUT [--effect warm-wash] [--codec libx264] [--snapshot N PNG]

The effect's mask (a soft warm glow) and the overlay (a translucent corner
badge) are drawn here with numpy; any (H, W, 4) arrays will do."""
import argparse

import av
import numpy as np

import zetconv2 as zc


def glow_mask(h, w):
    """A warm glow from the top left, as an RGB32 (blue, green, red, alpha) mask."""
    yy, xx = np.mgrid[0:h, 0:w]
    d = np.hypot(xx / w, yy / h)
    light = np.clip(1.1 - d, 0, 1)
    return np.stack([light * 60, light * 150, light * 255, np.full_like(light, 255)], axis=-1).astype(np.uint8)


def badge(h, w):
    """A white disc with a soft edge on transparent ground, straight alpha."""
    yy, xx = np.mgrid[0:h, 0:w]
    r = np.hypot(xx - w * 0.85, yy - h * 0.15) / (min(h, w) * 0.1)
    alpha = (np.clip(1.5 - r, 0, 1) * 200).astype(np.uint8)
    img = np.full((h, w, 4), 255, np.uint8)
    img[..., 3] = alpha
    return img


def write_png(path, bgra):
    """One picture through PyAV's PNG encoder."""
    with av.open(path, "w", format="image2", options={"update": "1"}) as out:
        s = out.add_stream("png")
        s.width, s.height, s.pix_fmt = bgra.shape[1], bgra.shape[0], "rgb24"
        frame = av.VideoFrame.from_ndarray(np.ascontiguousarray(bgra[..., 2::-1]), format="rgb24")
        for packet in s.encode(frame):
            out.mux(packet)
        for packet in s.encode():
            out.mux(packet)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("input")
    p.add_argument("output")
    p.add_argument("--effect", default="warm-wash", help="effect name or number (zetconv2.EFFECTS)")
    p.add_argument("--codec", default="libx264")
    p.add_argument("--snapshot", nargs=2, metavar=("N", "PNG"), help="also write output frame N as a PNG")
    args = p.parse_args()
    effect = int(args.effect) if args.effect.isdigit() else args.effect

    with av.open(args.input) as inp, av.open(args.output, "w") as out:
        src = inp.streams.video[0]
        w, h = src.codec_context.width & ~1, src.codec_context.height & ~1
        dst = out.add_stream(args.codec, rate=src.average_rate or 25)
        dst.width, dst.height, dst.pix_fmt = w, h, "yuv420p"

        fx = zc.DFSFilter()
        fx.select(effect, [glow_mask(h, w)] * zc.DFSFilter.mask_count(effect))
        overlay = zc.VideoBgMgr()
        overlay.load([badge(h, w)], premultiply=True)
        denoise = zc.VideoFilter()
        block = np.empty((h * 3 // 2, w), np.uint8)  # planar 4:2:0, reused
        written = 0

        def emit(picture):
            nonlocal written
            if args.snapshot and written == int(args.snapshot[0]):
                write_png(args.snapshot[1], zc.from_i420(*zc.i420_planes(picture), "RGB32"))
            for packet in dst.encode(av.VideoFrame.from_ndarray(picture, format="yuv420p")):
                out.mux(packet)
            written += 1

        for n, frame in enumerate(inp.decode(src)):
            bgra = frame.to_ndarray(format="bgra")[:h, :w]  # RGB32 byte order
            bgra = fx.apply(bgra)                           # the effect (a new contiguous frame)
            overlay.apply(bgra, n, out=bgra)                # the overlay, in place
            zc.to_i420(bgra, "RGB32", out=block)            # to planar 4:2:0
            denoise.spatial(block, out=block)
            if denoise.temporal(block, out=block) is not None:  # one frame late
                emit(block)
        held = denoise.flush()                              # the last frame, as it came in
        if held is not None:
            emit(held)
        for packet in dst.encode():
            out.mux(packet)
    print(f"{written} frames of {w}x{h} written to {args.output}")


if __name__ == "__main__":
    main()
