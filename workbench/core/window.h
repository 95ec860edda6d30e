#pragma once
// The objects the context owns for the program's life. A window of the program is one object:
// it owns its state, builds itself through the GUI layer when it opens, and enters the handlers
// of its menu items, toolbar buttons, shortcuts, gadgets, close box and repaints into the
// frame's tables (route). An area keeps what is not a window (a watch, an update service) as a
// plain service object. Areas find their own objects with Context::get<T>(); what one area asks
// of another goes through the narrow interfaces of core/links.h.
namespace wb {

class Router;

class Service {
public:
    virtual ~Service() = default;
};

class Window : public Service {
public:
    // Enters the window's handlers; called once, when the program is put together.
    virtual void route(Router &router) = 0;
};

}  // namespace wb
