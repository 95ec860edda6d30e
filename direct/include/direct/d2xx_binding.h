#pragma once
// A program's own binding of the FTDI D2XX driver, for the devices it drives without the
// device library (in the workbench slot 0 of its library table, separate from opx). The driver is
// loaded by its file name through the system's search path; the program's own folder is part of
// that path.
#include <string>
#include <utility>

#include "ftd2xx.h"

namespace da {

inline constexpr const char *kD2xxLibraryFile = "libftd2xx.so";

struct D2xxApi {
    PFT_OpenEx OpenEx = nullptr;
    PFT_Close Close = nullptr;
    PFT_Purge Purge = nullptr;
    PFT_SetDataCharacteristics SetDataCharacteristics = nullptr;
    PFT_SetFlowControl SetFlowControl = nullptr;
    PFT_SetBaudRate SetBaudRate = nullptr;
    PFT_Write Write = nullptr;
    PFT_GetStatus GetStatus = nullptr;
    PFT_Read Read = nullptr;
};

class D2xxBinding {
public:
    explicit D2xxBinding(std::string file = kD2xxLibraryFile) : file_(std::move(file)) {}
    ~D2xxBinding() { release(); }
    D2xxBinding(const D2xxBinding &) = delete;
    D2xxBinding &operator=(const D2xxBinding &) = delete;

    // Success only when the library loaded and all nine functions were found; on failure
    // nothing stays bound.
    bool bind();
    void release();
    bool bound() const { return module_ != nullptr; }
    // The file bind() loads (the driver's name unless set otherwise).
    void setFile(std::string file) { file_ = std::move(file); }
    const D2xxApi &api() const { return api_; }

private:
    std::string file_;
    void *module_ = nullptr;
    D2xxApi api_;
};

}  // namespace da
