#pragma once
// Reading back printed PDF files with the poppler tools: the page count (pdfinfo), the text of a
// page (pdftotext) and the pixels of a page rendered at a chosen resolution (pdftoppm).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/types.h"

namespace wbtest {

inline std::string commandOutput(const std::string &command) {
    std::string out;
    if (FILE *f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

inline std::string quoted(const std::string &path) {
    return "'" + path + "'";
}

// Pages of the PDF file; 0 when it cannot be read.
inline int pdfPages(const std::string &pdf) {
    const std::string info = commandOutput("pdfinfo " + quoted(pdf) + " 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// The text of one page (UTF-8) or of every page (page 0).
inline std::string pdfText(const std::string &pdf, int page = 0) {
    std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return commandOutput("pdftotext -layout" + range + " " + quoted(pdf) + " - 2>/dev/null");
}

// One page rendered at `dpi` dots per inch (without anti-aliasing).
struct Raster {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    gui::Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return gui::Rgb(1, 2, 3);
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return gui::Rgb(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

inline Raster renderPage(const std::string &pdf, int page, int dpi, const std::string &scratch) {
    Raster r;
    const std::string p = std::to_string(page);
    const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -aa no -aaVector no -f " + p + " -l " +
                            p + " -singlefile " + quoted(pdf) + " " + quoted(scratch) + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return r;
    std::ifstream in(scratch + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> r.width >> r.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || r.width <= 0 || r.height <= 0) return Raster{};
    r.rgb.resize(size_t(r.width) * size_t(r.height) * 3);
    in.read(reinterpret_cast<char *>(r.rgb.data()), std::streamsize(r.rgb.size()));
    if (!in) return Raster{};
    return r;
}

// Colours of scaled images come back resampled: equal within a small tolerance.
inline bool nearColour(gui::Rgb got, gui::Rgb want) {
    auto close = [](int a, int b) { return a - b <= 3 && b - a <= 3; };
    return close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b);
}

inline int occurrences(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace wbtest
