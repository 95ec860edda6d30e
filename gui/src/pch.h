// Precompiled header of the GUI layer: the Qt headers almost every source of gui/ needs.
#pragma once
#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
