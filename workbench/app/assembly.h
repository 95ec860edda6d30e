#pragma once
// Puts the program together: the context with its services, then every window and service object
// of the areas, their handlers in the router and the links between the areas. main() and the
// tests start from here.
#include <memory>
#include <string>

namespace common {
class Clock;
}
namespace gui {
class App;
struct AppIdentity;
}  // namespace gui

namespace wb {

class Context;

// The program's names in the GUI layer (the App is started with them): window class, desktop
// entry, creator of printed documents, help window title and help start page.
gui::AppIdentity guiIdentity();
// Adds the windows and services of every area to a new context and links the areas.
void Assemble_Program(Context &ctx);
// A context for the program directory with everything assembled; not started yet.
std::unique_ptr<Context> Create_Program(std::string programDir, common::Clock &clock, gui::App &app);

}  // namespace wb
