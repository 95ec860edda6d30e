#pragma once
// The combination of the open sequences (window 22): the two or three open sequences joined in
// an order the user chooses (one number 1, 2, 3 per row, always a permutation) into one
// sequence titled "Erstellte Kombination aus " + the titles joined by "+". While the window is
// open the main window is disabled. CombineWindow is the window's object: it keeps the open
// sequences the window was opened for and routes the commands that open it, its gadgets and its
// close box.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/window.h"

namespace wb {

class Context;

inline constexpr const char *kCombinationPrefix = "Erstellte Kombination aus ";

// The option of number k (1 to 3) in row r (1 to 3).
inline int combineOption(int row, int k) {
    return kGadCombineRow1 + 4 * (row - 1) + k - 1;
}

// The name of a combination of sequences with these titles (in the order combined): joined by
// "+", every "Erstellte Kombination aus " taken out, and that put in front once.
std::string combinationName(const std::vector<std::string> &titles);

// The order choice after the user selected number k in row r; `choices` holds the rows'
// numbers before (a permutation of 1..n) and afterwards.
void chooseOrder(std::vector<int> &choices, int row, int k);

// The open sequences the window was opened for: the count and each slot's codes.
struct CombineState {
    int count = 0;
    std::vector<uint8_t> codes[3];
};

class CombineWindow final : public Window {
public:
    explicit CombineWindow(Context &ctx) : ctx_(ctx) {}
    void route(Router &router) override;

    // Command 71 / 110.
    void Open_CombineWindow();
    // Button 455.
    void Combine_Sequences();

private:
    Context &ctx_;
    CombineState opened_;
};

}  // namespace wb
