// zetconv pipeline: the outgoing road of a frame, and zetconv play, the
// incoming one.
//
//   outgoing: 32-bit frame -> effect -> overlay -> planar 4:2:0 -> spatial
//             filter -> temporal filter (one frame late) -> resize
//   incoming: planar 4:2:0 -> resize -> 32-bit frame (PNG or Y4M out)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZetConv2.h"
#include "bitmaps.h"
#include "clip.h"
#include "commands.h"
#include "effects.h"
#include "pipeline.h"
#include "stages.h"

namespace zct {

namespace {

// Ends on the "IN and OUT:" heading because ClipKindsHelp() is printed next, followed by
// kPipelineExamples; that is why the help is in two parts.
const char kPipelineHelp[] =
    "usage: zetconv pipeline [options] IN OUT\n"
    "\n"
    "Runs every frame of IN through the outgoing road: the 32-bit frame gets an\n"
    "effect and an overlay, becomes planar 4:2:0, is denoised spatially and\n"
    "temporally and resized.  Every stage is optional.  Without an effect or an\n"
    "overlay there is no 32-bit stage: planar input goes straight to the planar\n"
    "stages (no round trip through RGB), so the output equals that of\n"
    "`zetconv denoise` / `zetconv scale` on the same clip.\n"
    "\n"
    "  --effect N        effect type 1..13 by number or name, e.g. 6 or pencil-sketch\n"
    "                    (the masks it needs follow with --mask; see zetconv effect --help)\n"
    "  --mask FILE       mask PNG, repeat as the effect needs (all of one size)\n"
    "  --overlay FILE    overlay PNG with alpha, repeat; frame n shows overlay n mod count\n"
    "  --spatial         3 x 3 spatial noise filter\n"
    "  --temporal        motion-compensated temporal filter (its one-frame delay is\n"
    "                    absorbed: the output has every input frame)\n"
    "  --complexity N    0 (default): motion search on; other values: off\n"
    "  --size WxH        output size (even, at most 2000 x 1500; the input must be even too)\n"
    "  --input-size WxH  picture size of raw input\n"
    "  --cpu WORD        processor-feature word for the effect filter (default: probed)\n"
    "  --plain           run the plain kernels everywhere (same results, slower)\n"
    "  --threads N       threads for each frame's stages (default 0: one per core);\n"
    "                    above 1, reading and writing frames also overlap the\n"
    "                    processing, and the 32-bit stages of a frame run beside\n"
    "                    the planar ones of the frame before, the N threads split\n"
    "                    between them.  The output is the same for every N.\n"
    "  --quiet           no progress bar\n"
    "\n"
    "IN and OUT:\n";

const char kPipelineExamples[] =
    "\n"
    "example:\n"
    "  ffmpeg -i in.mp4 -f yuv4mpegpipe - | zetconv pipeline --effect 1 --mask m.png \\\n"
    "      --spatial --temporal --size 640x360 - out.y4m\n";

// Like the pipeline help, this stops at a heading that ClipKindsHelp() completes.
const char kPlayHelp[] =
    "usage: zetconv play [--size WxH] [--format F] [--input-size WxH] [--threads N] [--quiet] IN OUT\n"
    "\n"
    "The incoming road: each planar 4:2:0 frame of IN is resized and converted to a\n"
    "packed RGB layout (--format, default rgb32), then written as PNG pictures\n"
    "(OUT with a number pattern, e.g. frame%03d.png) or a clip.  --threads N as for\n"
    "pipeline (default 0: one per core; the output is the same for every N).\n"
    "\n"
    "IN and OUT:\n";

}  // namespace

// Sets up reader, pipeline and writer, then runs one loop for both the single-threaded and the
// threaded case: next() and emit() hide whether a helper thread stands between. Afterwards the
// parts are shut down in the order the frames travel: readers, planar stage, the frame held back,
// writer, file.
int CmdPipeline(int argc, char** argv) {
  PipelineOptions opt;
  std::vector<std::string> masks, overlays, files;
  int inW = 0, inH = 0;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    long v = 0;
    if (a == "--help" || a == "-h") {
      std::printf("%s%s%s", kPipelineHelp, ClipKindsHelp(), kPipelineExamples);
      return 0;
    } else if (a == "--effect" && hasValue) {
      const EffectInfo* e = FindEffect(argv[++i]);
      if (!e) return Fail("pipeline", std::string("unknown effect type '") + argv[i] + "' (" + EffectNameList() + ")");
      opt.effect = e->type;
    } else if (a == "--mask" && hasValue) {
      masks.push_back(argv[++i]);
    } else if (a == "--overlay" && hasValue) {
      overlays.push_back(argv[++i]);
    } else if (a == "--spatial") {
      opt.spatial = true;
    } else if (a == "--temporal") {
      opt.temporal = true;
    } else if (a == "--complexity" && hasValue) {
      if (!ParseInt(argv[++i], -1000000, 1000000, &v)) return Fail("pipeline", "bad --complexity");
      opt.complexity = static_cast<int>(v);
    } else if ((a == "--size" || a == "--input-size") && hasValue) {
      std::string err;
      // One branch serves both options: --size fills the pipeline's output size, --input-size the
      // local pair passed to the reader. Values left at 0 mean that the option was not given.
      if (!ParseSize(argv[++i], a == "--size" ? &opt.outWidth : &inW, a == "--size" ? &opt.outHeight : &inH, &err))
        return Fail("pipeline", err);
    } else if (a == "--cpu" && hasValue) {
      if (!ParseInt(argv[++i], 0, 15, &v)) return Fail("pipeline", "bad --cpu (0..15)");
      opt.cpuFeatures = static_cast<uint32_t>(v);
      opt.cpuGiven = true;
    } else if (a == "--plain") {
      // Plain means feature word 0 for the effect filter and no acceleration elsewhere. Options
      // apply in order, so a later --cpu replaces the word but leaves accel off.
      opt.cpuFeatures = 0;
      opt.cpuGiven = true;
      opt.accel = false;
    } else if (a == "--threads" && hasValue) {
      if (!ParseInt(argv[++i], 0, 4096, &v)) return Fail("pipeline", "bad --threads (0..4096)");
      opt.threads = static_cast<int>(v);
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("pipeline", OptionError(a, {"--effect", "--mask", "--overlay", "--complexity", "--size", "--input-size",
                                              "--cpu", "--threads"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("pipeline", "expects IN and OUT (see --help)");
  // Effect 0 is no effect, so masks would have nothing to drive; this also catches an explicit
  // --effect 0.
  if (opt.effect == 0 && !masks.empty()) return Fail("pipeline", "--mask is for an effect: give --effect N (1..13)");

  std::string err;
  // Masks, overlays and IN are all read, so OUT is compared with the whole set before anything is
  // opened for writing.
  std::vector<std::string> inputs = masks;
  inputs.insert(inputs.end(), overlays.begin(), overlays.end());
  inputs.push_back(files[0]);
  if (!OutputIsNotAnInput(files[1], inputs, &err)) return Fail("pipeline", err);
  if (!masks.empty() && !LoadMasks(masks, &opt.masks, &err)) return Fail("pipeline", err);
  if (!overlays.empty() && !LoadOverlays(overlays, &opt.overlays, &err)) return Fail("pipeline", err);

  ClipReader in;
  if (!in.Open(files[0], inW, inH, nullptr, &err)) return Fail("pipeline", err);
  // Set after the parsing loop, as --threads may stand anywhere, and before Init, which takes the
  // options. 0 (one per core) counts as threaded here and below; only 1 keeps the stages on this
  // thread.
  opt.overlap = opt.threads != 1;
  OutgoingPipeline pipe;
  // Init needs the input size, and the writer needs the output size that results from it, hence
  // the order of reader, pipeline, writer.
  if (!pipe.Init(opt, in.Width(), in.Height(), &err)) return Fail("pipeline", err);
  ClipWriter out;
  if (!out.Open(files[1], pipe.OutWidth(), pipe.OutHeight(), in.FpsNum(), in.FpsDen(), &err, &in.Tags()))
    return Fail("pipeline", err);

  Progress progress(in.FrameCountHint(), quiet);
  Image rgb;
  Yuv420 planar, result;
  long n = 0;
  // Decides which of the two frame buffers is filled by the reader: rgb when there are 32-bit
  // stages, otherwise planar, which spares the frame a trip through RGB.
  const bool viaRgb = pipe.NeedsRgb();
  // Above one thread the clip is read ahead and written behind on threads of
  // their own, a few frames at a time and in order.
  std::unique_ptr<ReadAhead<Image>> rgbReader;
  std::unique_ptr<ReadAhead<Yuv420>> yuvReader;
  std::unique_ptr<WriteBehind<Yuv420>> writer;
  if (opt.threads != 1) {
    // Just one of the two readers is made. From then on frames must come through it and not from
    // in directly, since its function uses in on another thread.
    if (viaRgb) rgbReader.reset(new ReadAhead<Image>([&in](Image* f, std::string* e) { return in.NextRgb(f, e); }, 3));
    else yuvReader.reset(new ReadAhead<Yuv420>([&in](Yuv420* f, std::string* e) { return in.NextYuv(f, e); }, 3));
    // The helper objects hold references to in and out. They are declared later and so are
    // destroyed first, also on an early return.
    writer.reset(new WriteBehind<Yuv420>([&out](const Yuv420& f, std::string* e) { return out.WriteYuv(f, e); }, 3));
  }
  // Fills rgb or planar, according to viaRgb. False means either the end of the clip or an error,
  // with err set for the error.
  auto next = [&]() {
    if (viaRgb) return rgbReader ? rgbReader->Next(&rgb, &err) : in.NextRgb(&rgb, &err);
    return yuvReader ? yuvReader->Next(&planar, &err) : in.NextYuv(&planar, &err);
  };
  // The result is handed to the writer, not copied: the next frame is
  // processed into a spare, sized again when it comes back empty.
  auto emit = [&](Yuv420& f, std::string* e) { return writer ? writer->Take(&f, e) : out.WriteYuv(f, e); };
  // Overlapped, the planar stages of a frame run on a thread of their own
  // while this one runs the 32-bit stages of the next frames; each half
  // takes its frames in order, so the bytes are those of one thread.
  std::unique_ptr<WriteBehind<Yuv420>> planarStage;
  if (pipe.Overlapped()) {
    // While this stage runs, result and the calls to emit belong to its thread; the main loop
    // touches neither until the stage is finished and released.
    planarStage.reset(new WriteBehind<Yuv420>(
        [&](Yuv420& f, std::string* e) {
          bool ready = false;
          // A frame that yields no output yet is a success, not a failure: the temporal filter
          // runs one frame late, so its first frame leaves ready false.
          return pipe.Process(&f, &result, &ready, e) && (!ready || emit(result, e));
        },
        2));
  }
  bool readFailed = true;  // until a stage after the read stops the loop
  while (next()) {
    bool ok;
    if (planarStage) {
      // Pack runs the 32-bit stages and leaves a planar frame for the other thread. It takes rgb
      // as its source, so this branch relies on Overlapped() being true only when the frames are
      // read as RGB.
      ok = pipe.Pack(&rgb, &planar, &err) && planarStage->Take(&planar, &err);
    } else {
      // ready must start as false for each frame, since emit would otherwise send out a result
      // that was not produced.
      bool ready = false;
      ok = viaRgb ? pipe.Process(&rgb, &result, &ready, &err) : pipe.Process(&planar, &result, &ready, &err);
      ok = ok && (!ready || emit(result, &err));
    }
    if (!ok) {
      // The error came from a stage after the read, so the final message must not blame the input
      // file.
      readFailed = false;
      break;
    }
    // With the planar stage on its own thread, this counts frames handed over, which may not have
    // been written yet.
    progress.Step(++n);
  }
  rgbReader.reset();
  yuvReader.reset();
  if (planarStage) {
    std::string stageErr;
    // Finish brings out errors from frames still queued when the loop ended. An error already in
    // err came first and is kept; otherwise this one is taken and marked as not being a read
    // error.
    if (!planarStage->Finish(&stageErr) && err.empty()) {
      err = stageErr;
      readFailed = false;
    }
    // The stage has to be gone before Flush below, which uses the same pipeline and result from
    // this thread.
    planarStage.reset();
  }
  // Fixed here, before the flush and the writer can put errors of their own into err; those return
  // directly below.
  const bool failed = !err.empty();
  const std::string readErr = err;
  // Fetches the frame the temporal filter still holds. With ten input frames the loop puts out
  // nine and the tenth comes from here. It is left out after a failure.
  if (!failed && pipe.Flush(&result) && !emit(result, &err)) {
    std::string e2;
    // The writer's thread writes through out, so it is finished before out is closed. Errors from
    // both go to e2 and are dropped, which leaves the first failure as the one reported.
    if (writer) writer->Finish(&e2);
    out.Close(&e2);
    return Fail("pipeline", err);
  }
  // Waits for the queued frames; a write that failed behind the loop shows up here at the latest.
  if (!failed && writer && !writer->Finish(&err)) {
    std::string e2;
    out.Close(&e2);
    return Fail("pipeline", err);
  }
  // Must come before Close. After a failure Finish was not called, so this is where the writer is
  // ended.
  writer.reset();
  progress.Finish();
  std::string closeErr;
  // The file is closed after a failure too, but the result counts only if nothing went wrong
  // earlier.
  const bool closed = out.Close(&closeErr);
  // Only a read error gets the input's name in front; other stages give a message that stands by
  // itself.
  if (failed) return Fail("pipeline", readFailed ? files[0] + ": " + readErr : readErr);
  if (!closed) return Fail("pipeline", closeErr);
  if (n == 0) return Fail("pipeline", files[0] + " holds no frames");
  return 0;
}

// Same shape as CmdPipeline with a single stage. Each frame that goes into Process gives one frame
// out, so there is no ready flag and no flush at the end.
int CmdPlay(int argc, char** argv) {
  std::vector<std::string> files;
  int outW = 0, outH = 0, inW = 0, inH = 0, threads = 0;
  std::string formatName = "rgb32";
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s%s", kPlayHelp, ClipKindsHelp());
      return 0;
    } else if ((a == "--size" || a == "--input-size") && i + 1 < argc) {
      std::string err;
      // As in pipeline, the option's name picks the pair of variables that receives the size.
      if (!ParseSize(argv[++i], a == "--size" ? &outW : &inW, a == "--size" ? &outH : &inH, &err))
        return Fail("play", err);
    } else if (a == "--format" && i + 1 < argc) {
      formatName = argv[++i];
    } else if (a == "--threads" && i + 1 < argc) {
      long v = 0;
      if (!ParseInt(argv[++i], 0, 4096, &v)) return Fail("play", "bad --threads (0..4096)");
      threads = static_cast<int>(v);
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fail("play", OptionError(a, {"--size", "--format", "--input-size", "--threads"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("play", "expects IN and OUT (see --help)");
  const PackedFormat* fmt = FindFormat(formatName);
  // The table also holds packed YUV 4:2:2 layouts; they are refused because this road ends in RGB.
  if (!fmt || fmt->isYuv422) return Fail("play", "unknown --format '" + formatName + "'");
  std::string err;
  if (!OutputIsNotAnInput(files[1], {files[0]}, &err)) return Fail("play", err);
  ClipReader in;
  if (!in.Open(files[0], inW, inH, nullptr, &err)) return Fail("play", err);
  IncomingPipeline pipe;
  // Without --size the output size is passed as 0 x 0; the size in effect is read back from the
  // pipeline when the writer is opened.
  if (!pipe.Init(in.Width(), in.Height(), outW, outH, threads, &err)) return Fail("play", err);
  ClipWriter out;
  out.SetRgbFormat(fmt);
  if (!out.Open(files[1], pipe.OutWidth(), pipe.OutHeight(), in.FpsNum(), in.FpsDen(), &err, &in.Tags()))
    return Fail("play", err);
  Progress progress(in.FrameCountHint(), quiet);
  std::unique_ptr<ReadAhead<Yuv420>> reader;
  std::unique_ptr<WriteBehind<Yuv420>> writer;
  // 0 takes the threaded road as well; only --threads 1 reads and writes on this thread.
  if (threads != 1) {
    reader.reset(new ReadAhead<Yuv420>([&in](Yuv420* f, std::string* e) { return in.NextYuv(f, e); }, 3));
    writer.reset(new WriteBehind<Yuv420>([&out](const Yuv420& f, std::string* e) { return out.WriteYuv(f, e); }, 3));
  }
  Yuv420 frame, resized;
  long n = 0;
  bool readFailed = true;  // until a stage after the read stops the loop
  while (reader ? reader->Next(&frame, &err) : in.NextYuv(&frame, &err)) {
    // A frame that fails in Process is not written. Either failure clears readFailed, so the
    // message is not put down to the input.
    if (!pipe.Process(frame, &resized, &err) || !(writer ? writer->Write(resized, &err) : out.WriteYuv(resized, &err))) {
      readFailed = false;
      break;
    }
    progress.Step(++n);
  }
  // The reader is released first, then the writer, and only then is the file closed.
  reader.reset();
  // The queue is drained only after a clean loop, and an error found here comes from writing, not
  // from reading.
  if (writer && err.empty() && !writer->Finish(&err)) readFailed = false;
  writer.reset();
  progress.Finish();
  std::string closeErr;
  const bool closed = out.Close(&closeErr);
  // An error from the loop or the writer takes precedence over one from Close, which is likely to
  // be a consequence of it.
  if (!err.empty()) return Fail("play", readFailed ? files[0] + ": " + err : err);
  if (!closed) return Fail("play", closeErr);
  if (n == 0) return Fail("play", files[0] + " holds no frames");
  return 0;
}

}  // namespace zct
