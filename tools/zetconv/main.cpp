// zetconv: the command-line face of the ZetConv2 library.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* summary;
};

// Both the help text and the lookup in main read this table, so a new command needs just a row
// here and its function. Names over nine characters would push their summary out of the column in
// Usage.
const Command kCommands[] = {
    {"demo", zct::CmdDemo, "run every stage on built-in pictures and write a report"},
    {"convert", zct::CmdConvert, "convert between PNG and planar 4:2:0 (Y4M or raw .yuv)"},
    {"scale", zct::CmdScale, "resize a PNG or a Y4M clip"},
    {"denoise", zct::CmdDenoise, "spatial and temporal noise reduction of a Y4M clip"},
    {"effect", zct::CmdEffect, "apply one of the thirteen mask-driven effects"},
    {"overlay", zct::CmdOverlay, "blend a cycle of premultiplied overlays onto a clip"},
    {"pipeline", zct::CmdPipeline, "effect, overlay, planar, denoise and resize, frame by frame"},
    {"play", zct::CmdPlay, "resize planar frames and convert them to RGB pictures or a clip"},
};

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: zetconv <command> [options]\n"
               "       zetconv <command> --help\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
}

}  // namespace

// Exits with 0 for help, 2 for a missing or unknown command, and otherwise with what the command
// or Fail returns.
int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    // The edge of every command: nothing thrown inside gets past it.
    try {
      // Shifted by one, so the command finds its own name in argv[0] and its options from argv[1]
      // on.
      return c.run(argc - 1, argv + 1);
    } catch (const std::bad_alloc&) {
      // Must come before std::exception, its base class, which would otherwise catch it and show
      // the what() text.
      return zct::Fail(c.name, "out of memory");
    } catch (const std::exception& e) {
      return zct::Fail(c.name, e.what());
    }
  }
  std::fprintf(stderr, "zetconv: unknown command '%s' (see zetconv --help)\n", argv[1]);
  return 2;
}
