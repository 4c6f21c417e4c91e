// zetconv denoise: the spatial smoother and the motion-compensated temporal
// filter over a Y4M 4:2:0 clip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "denoise_stage.h"
#include "pipeline.h"
#include "io.h"

namespace zct {

namespace {

const char kHelp[] =
    "usage: zetconv denoise [--spatial] [--temporal] [--complexity N] [--plain] [--threads N] [--quiet]\n"
    "                       IN.y4m OUT.y4m\n"
    "\n"
    "Removes camera noise from a Y4M 4:2:0 clip (\"-\" reads standard input or\n"
    "writes standard output).  Without --spatial or --temporal both run: first\n"
    "the spatial smoother, then the temporal filter.\n"
    "\n"
    "  --spatial        3 x 3 smoothing of nearly flat neighbourhoods, frame by frame\n"
    "  --temporal       blending of every 8 x 8 block with its matches in the frames\n"
    "                   before and after it; the output has every input frame, the\n"
    "                   last one as it reached the temporal filter (it has no\n"
    "                   following frame)\n"
    "  --complexity N   0 (default): motion search on; any other value: off, blocks\n"
    "                   are compared with the same place in the neighbouring frames\n"
    "  --plain          use the plain kernels instead of the accelerated ones (same output)\n"
    "  --threads N      threads for each frame (default 0: one per core; same output)\n"
    "  --quiet          no progress line\n"
    "\n"
    "With odd sizes the last chroma column or row passes through unfiltered.\n";

}  // namespace

// Feeds each input frame through one DenoiseStage and writes what the stage releases. Input and
// output are not in lockstep: a frame may go in without one coming out, and Flush delivers what is
// still held at the end.
int CmdDenoise(int argc, char** argv) {
  bool spatial = false, temporal = false, quiet = false, plain = false;
  int complexity = 0, threads = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s", kHelp);
      return 0;
    } else if (a == "--spatial") {
      spatial = true;
    } else if (a == "--temporal") {
      temporal = true;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--plain") {
      plain = true;
    } else if (a == "--complexity" && i + 1 < argc) {
      long v = 0;
      // The whole int range is accepted, negative values included, since any value but 0 means the
      // same: motion search off.
      if (!ParseInt(argv[++i], INT32_MIN, INT32_MAX, &v))
        return Fail("denoise", std::string("bad complexity '") + argv[i] + "'");
      complexity = static_cast<int>(v);
    } else if (a == "--threads" && i + 1 < argc) {
      long v = 0;
      if (!ParseInt(argv[++i], 0, 4096, &v)) return Fail("denoise", "bad --threads (0..4096)");
      threads = static_cast<int>(v);
    } else if (a.size() > 1 && a[0] == '-') {
      // "-" alone is a file name, not an option. A --threads or --complexity without a value also
      // lands here.
      return Fail("denoise", OptionError(a, {"--complexity", "--threads"}));
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) return Fail("denoise", "expects IN.y4m and OUT.y4m (see --help)");
  // Naming one filter turns the other off; naming none turns both on.
  if (!spatial && !temporal) spatial = temporal = true;

  std::string err;
  if (!OutputIsNotAnInput(files[1], {files[0]}, &err)) return Fail("denoise", err);
  Y4mReader in;
  if (!in.Open(files[0], &err)) return Fail("denoise", err);
  const int w = in.Width(), h = in.Height();
  DenoiseStage stage;
  if (!stage.Init(w, h, spatial, temporal, !plain, complexity, &err)) return Fail("denoise", files[0] + ": " + err);
  // The stage is given a plain pointer, so this variable keeps the ownership and must stay alive
  // while frames are processed.
  const std::unique_ptr<CThreadTeam> team = MakeTeam(threads);
  stage.SetTeam(team.get());
  Y4mWriter out;
  // Opened after the input and the stage are set up, so an unreadable input or a size the stage
  // refuses does not touch the output. The frame rate and tags are carried over from the input.
  if (!out.Open(files[1], w, h, in.FpsNum(), in.FpsDen(), &err, &in.Tags())) return Fail("denoise", err);

  Yuv420 frame;
  long done = 0;
  Progress progress(in.FrameCountHint(), quiet);
  while (in.ReadFrame(&frame, &err)) {
    bool ready = false;
    // The stage works through the same frame object for input and output; when ready stays false,
    // there is nothing to write for this step.
    if (!stage.Process(&frame, &ready, &err)) return Fail("denoise", err);
    if (ready && !out.WriteFrame(frame, &err)) return Fail("denoise", err);
    // Counts frames read, not written, which matches the hint taken from the input.
    progress.Step(++done);
  }
  // Kept aside because the writing below reuses err. A damaged input still gets its good frames
  // flushed and the output closed before the error is reported.
  const std::string readErr = err;
  // The last frame has no successor: it leaves as it reached the filter.
  if (stage.Flush(&frame) && !out.WriteFrame(frame, &err)) return Fail("denoise", err);
  progress.Finish();
  std::string closeErr;
  // Closing comes before the check of the read error, so the frames already filtered are completed
  // in the output even when the command fails.
  if (!out.Close(&closeErr)) return Fail("denoise", closeErr);
  if (!readErr.empty()) return Fail("denoise", files[0] + ": " + readErr);
  // An input with a valid header but no frames counts as a failure.
  if (done == 0) return Fail("denoise", files[0] + ": no frames");
  return 0;
}

}  // namespace zct
