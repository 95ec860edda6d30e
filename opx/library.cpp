// The shared library is opx_core behind the export list (exports.map).
