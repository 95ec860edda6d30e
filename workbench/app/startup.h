#pragma once
// Start-up of the program: binding of the device library, the program's files (first
// installation, repair), the D2XX binding, the library's initialisation, news and the automatic
// update check, and the first window.
namespace wb {

class Context;

enum class StartResult {
    EnterLoop,  // start-up done: the event loop runs next
    Ended,      // the program has ended during start-up (see Context::exitCode)
};

// Everything before the event loop, in order.
StartResult Run_Startup(Context &ctx);

// The steps, for the parts of the program that need one of them again.
// Index fetch: downloads the catalogue index into "Temp/" and takes it over.
void Fetch_IndexAtStartup(Context &ctx);
// Creates an empty local index; 1 when written.
int Create_LocalIndex(Context &ctx);

}  // namespace wb
