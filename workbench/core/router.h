#pragma once
// The frame's routing tables: which handler takes the event of a number. Every window enters its
// handlers when the program is put together (Window::route); the app layer's dispatch looks up
// each event here by its number. Numbers come from the registry (core/ids.h); a number enters a
// table once.
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "gui/types.h"

namespace wb {

using Handler = std::function<void(const gui::Event &)>;

class Router {
public:
    // Menu items, toolbar buttons and keyboard shortcuts: the command space. A command without a
    // handler stays disabled in the menus and toolbars.
    void onCommand(int command, Handler handler);
    void onCommands(std::initializer_list<int> commands, const Handler &handler);
    // Gadgets (one program-wide space), the close box of a window, the repaint of a window and
    // the click on a tray icon.
    void onGadget(int gadget, Handler handler);
    void onGadgets(std::initializer_list<int> gadgets, const Handler &handler);
    void onClose(int window, Handler handler);
    void onRepaint(int window, Handler handler);
    void onTray(int tray, Handler handler);

    bool hasCommand(int command) const { return commands_.count(command) != 0; }
    bool hasGadget(int gadget) const { return gadgets_.count(gadget) != 0; }

    // The handler of the event's number in the table of its kind; nullptr when none took it.
    const Handler *find(const gui::Event &e) const;
    // True the first time an event of this kind and number found no handler (it is logged once).
    bool firstUnrouted(const gui::Event &e);

private:
    using Table = std::unordered_map<int, Handler>;
    static void enter(Table &table, const char *what, int number, Handler handler);

    Table commands_, gadgets_, closes_, repaints_, trays_;
    std::set<std::pair<int, int>> unrouted_;  // (event kind, number) already logged
};

}  // namespace wb
