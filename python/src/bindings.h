// What each source file of the zetconv2 module contributes.
#ifndef ZC_PY_BINDINGS_H
#define ZC_PY_BINDINGS_H

#include <string>
#include <vector>

#include "arrays.h"

class CThreadTeam;

namespace zcpy {

// team.cpp: the ThreadTeam class, and the team= argument of the per-frame
// calls (None gives nullptr: the single-threaded call).
void AddTeam(py::module_& m);
CThreadTeam* TeamArg(py::handle team);

// convert.cpp
py::tuple ToI420(py::handle frame, const std::string& format, bool flip, py::handle out, CThreadTeam* team);
py::array FromI420(py::handle y, py::handle u, py::handle v, const std::string& format, bool flip,
                   py::handle out, CThreadTeam* team);
py::array ToRgb32(py::handle frame, const std::string& format, bool flip, py::handle out, CThreadTeam* team);
py::tuple I420Planes(py::handle block);
std::vector<std::string> FormatNames();

// The classes, each added to the module with its docstrings: scaling.cpp,
// denoise.cpp, effects.cpp (the effects, the overlays and premultiply()).
void AddScaling(py::module_& m);
void AddDenoise(py::module_& m);
void AddEffects(py::module_& m);

}  // namespace zcpy

#endif
