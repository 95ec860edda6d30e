// Precompiled header of the GUI layer: the Qt classes its sources use.
#pragma once
#include "qt_headers.h"
