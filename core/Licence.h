#pragma once

// The last line of every program's --version: who holds the copyright and under which licence
// (LICENSE in the source tree, /usr/share/doc/t55console/copyright in the package, beside the
// licences of the libraries the programs are built with).
namespace t55::core {

inline constexpr char kLicenceLine[] = "Copyright 2026 the t55console authors. MIT licence.";

}  // namespace t55::core
