/*
 * Keeps one table of handlers per kind of event and finds the handler for an incoming event. The
 * on... methods fill the tables through enter, which throws on a number already taken; find then
 * reads them. Since the tables are separate, command 5 and gadget 5 can have different handlers.
 */
#include "core/router.h"

#include <stdexcept>

namespace wb {

void Router::enter(Table &table, const char *what, int number, Handler handler) {
    // Two handlers for one number are a fault of the program's assembly: refuse it at once
    // instead of letting the second one win unnoticed.
    if (!table.emplace(number, std::move(handler)).second)
        throw std::logic_error(std::string(what) + " " + std::to_string(number) + " has two handlers");
}

void Router::onCommand(int command, Handler handler) {
    enter(commands_, "command", command, std::move(handler));
}

void Router::onCommands(std::initializer_list<int> commands, const Handler &handler) {
    // Each number gets its own copy of the handler, so state captured by value is not shared
    // between them. If one number is already taken, those before it stay entered.
    for (int c : commands) onCommand(c, handler);
}

void Router::onGadget(int gadget, Handler handler) {
    enter(gadgets_, "gadget", gadget, std::move(handler));
}

void Router::onGadgets(std::initializer_list<int> gadgets, const Handler &handler) {
    for (int g : gadgets) onGadget(g, handler);
}

void Router::onClose(int window, Handler handler) {
    enter(closes_, "close of window", window, std::move(handler));
}

void Router::onRepaint(int window, Handler handler) {
    enter(repaints_, "repaint of window", window, std::move(handler));
}

void Router::onTray(int tray, Handler handler) {
    enter(trays_, "tray icon", tray, std::move(handler));
}

const Handler *Router::find(const gui::Event &e) const {
    const Table *table = nullptr;
    // Most kinds are looked up by e.id; closing and repainting concern a whole window and use
    // e.window instead.
    int number = e.id;
    switch (e.kind) {
        case gui::EventKind::Menu:
            table = &commands_;
            break;
        case gui::EventKind::Gadget:
            table = &gadgets_;
            break;
        case gui::EventKind::CloseWindow:
            table = &closes_;
            number = e.window;
            break;
        case gui::EventKind::Repaint:
            table = &repaints_;
            number = e.window;
            break;
        case gui::EventKind::TrayClick:
            table = &trays_;
            break;
        default:
            return nullptr;
    }
    auto it = table->find(number);
    // Points into the table. Entering further handlers does not move it, as unordered_map keeps
    // its elements in place.
    return it == table->end() ? nullptr : &it->second;
}

bool Router::firstUnrouted(const gui::Event &e) {
    const bool byWindow = e.kind == gui::EventKind::CloseWindow || e.kind == gui::EventKind::Repaint;
    // The set accepts a pair only once, so a repeat returns false. The choice between window and
    // id has to match the one in find.
    return unrouted_.emplace(int(e.kind), byWindow ? e.window : e.id).second;
}

}  // namespace wb
