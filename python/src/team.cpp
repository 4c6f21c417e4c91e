// ThreadTeam: the library's CThreadTeam, so that one frame operation runs
// as row bands on several cores.  Every per-frame call takes it as team=.
#include <memory>
#include <string>

#include "ZetConv2Parallel.h"
#include "arrays.h"
#include "bindings.h"

namespace zcpy {

namespace {

// Python-visible owner of one CThreadTeam. Other bindings borrow the raw pointer through TeamArg,
// so it stays valid just as long as this object does.
class ThreadTeam {
 public:
  explicit ThreadTeam(int threads) {
    if (threads < 0) Fail("ThreadTeam: threads must be 0 (one per core) or more, got " + std::to_string(threads));
    // Nothing below may touch Python objects until the scope ends; the destructor takes the lock
    // back, also when the constructor of CThreadTeam throws.
    py::gil_scoped_release nogil;  // starting the workers takes a while
    m_team.reset(new CThreadTeam(threads));
  }
  CThreadTeam* Get() { return m_team.get(); }
  int Threads() const { return m_team->Threads(); }
  int Bands() const { return m_team->Bands(); }
  void SetBands(int bands) {
    // Zero is let through because it restores the choice by frame size.
    if (bands < 0) Fail("ThreadTeam: bands must be 0 (chosen by frame size) or more, got " + std::to_string(bands));
    m_team->SetBands(bands);
  }

 private:
  std::unique_ptr<CThreadTeam> m_team;
};

}  // namespace

// An omitted argument arrives as a null handle and an explicit None as an object; both mean no
// team. The type is tested before the cast so that a wrong object gives a clear TypeError.
CThreadTeam* TeamArg(py::handle team) {
  if (!team || team.is_none()) return nullptr;
  if (!py::isinstance<ThreadTeam>(team)) throw py::type_error("team must be a ThreadTeam or None");
  return team.cast<ThreadTeam&>().Get();
}

void AddTeam(py::module_& m) {
  // This registration is what lets TeamArg recognise the type.
  py::class_<ThreadTeam>(m, "ThreadTeam", R"doc(
A team of threads that runs one frame operation as row bands on several
cores.  Pass it as team= to any per-frame call (the conversions, scale,
resize, convert, spatial, temporal, apply): the result is exactly the bytes of
the call without it, for every team and band count; only the work is divided.

ThreadTeam(threads=0): threads including the caller's; 0 means one per core,
and more than the cores this process may use are cut to them.  The team's
threads live as long as the object.  One operation at a time per team: calls
from several Python threads take turns.  Threads that each process their own
frames (the interpreter lock is released) are the other way to use cores.
)doc")
      .def(py::init<int>(), py::arg("threads") = 0)
      .def_property_readonly("threads", &ThreadTeam::Threads, "Threads that work at once.")
      .def_property("bands", &ThreadTeam::Bands, &ThreadTeam::SetBands,
                    "Bands per operation: 0 (the default) chooses from the frame size; n > 0 forces n.")
      .def_static("cores", &CThreadTeam::Cores, "Cores this process may run on.");
}

}  // namespace zcpy
