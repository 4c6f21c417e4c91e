// zetconv demo: runs the library on built-in pictures and writes the results.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "demo.h"

namespace zct {

namespace {

const char kHelp[] =
    "usage: zetconv demo [OUTDIR]\n"
    "\n"
    "Generates test pictures in code, runs them through the library and writes\n"
    "the results to OUTDIR (default: out): contact sheets as PNG, the effect\n"
    "masks in OUTDIR/masks/ (to try `zetconv effect` on), the pipeline's clip,\n"
    "and report.txt with the measured figures (quality and frames per second of\n"
    "each stage).  Needs no input.\n";

}  // namespace

// Runs the six demo stages in order on one shared context, then saves and prints its report. The
// first failing stage ends the run, and report.txt is then not written.
int CmdDemo(int argc, char** argv) {
  DemoContext ctx;
  ctx.outDir = "out";
  bool haveDir = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a.size() > 1 && a[0] == '-') return Fail("demo", "unknown option '" + a + "' (see --help)");
    if (haveDir) return Fail("demo", "takes at most one OUTDIR (see --help)");
    ctx.outDir = a;
    haveDir = true;
  }
  // An existing directory is fine, so a run can be repeated into the same place. mkdir makes one
  // level only: for "a/b", "a" must already exist.
  if (mkdir(ctx.outDir.c_str(), 0755) != 0 && errno != EEXIST)
    return Fail("demo", ctx.outDir + ": " + std::strerror(errno));

  // steady_clock is not moved by changes to the system time, so the total stays a true duration.
  const auto start = std::chrono::steady_clock::now();
  std::string err;
  if (!DemoConversions(&ctx, &err) || !DemoEffects(&ctx, &err) || !DemoDenoise(&ctx, &err) ||
      !DemoScale(&ctx, &err) || !DemoPipeline(&ctx, &err) || !DemoSpeed(&ctx, &err))
    return Fail("demo", err);

  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char tail[64];
  std::snprintf(tail, sizeof tail, "Total time: %.2f s\n", secs);
  // Added after the stages so that the total closes the report, both in the file and on screen.
  ctx.report += tail;
  FILE* f = std::fopen(ctx.Path("report.txt").c_str(), "w");
  // fclose is checked too, because buffered text may reach the disk only then and a full disk
  // would show up there.
  if (!f || std::fputs(ctx.report.c_str(), f) < 0 || std::fclose(f) != 0)
    return Fail("demo", ctx.Path("report.txt") + ": cannot write");
  std::fputs(ctx.report.c_str(), stdout);
  std::printf("Results written to %s/\n", ctx.outDir.c_str());
  return 0;
}

}  // namespace zct
