#include "core/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace wb {

namespace {

constexpr size_t kBlockSize = 4096;
constexpr size_t kMaxRawHeaders = 1024;

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Settings shared by the HEAD request and the transfer: HTTP and HTTPS only (also for redirects),
// the server's certificate and name checked against the system's CA store (or the bundle set
// for the downloader), gzip asked for, a direct connection whatever the environment says, no
// cache, no User-Agent, no signals, and time-outs so that a silent server cannot hold the
// program forever.
curl_slist *commonSetup(CURL *h, const std::string &url, const std::string &caBundle, char *errorBuffer) {
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caBundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    errorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 0L);
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    return headers;
}

struct HeadState {
    std::string raw;
};

// Is this header line a Content-Encoding other than identity?
bool encodedHeader(std::string_view line) {
    static constexpr std::string_view kKey = "content-encoding:";
    if (line.size() < kKey.size()) return false;
    for (size_t i = 0; i < kKey.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kKey[i]) return false;
    }
    std::string_view v = line.substr(kKey.size());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
    return !v.empty() && v != "identity";
}

size_t onHeadHeader(char *p, size_t size, size_t n, void *user) {
    auto *st = static_cast<HeadState *>(user);
    size_t len = size * n;
    std::string_view line(p, len);
    // A redirect brings a second response: only the last one counts.
    if (line.substr(0, 5) == "HTTP/") st->raw.clear();
    if (st->raw.size() < kMaxRawHeaders) st->raw.append(line.substr(0, kMaxRawHeaders - st->raw.size()));
    return len;
}

int64_t contentLengthOf(const std::string &raw) {
    static const std::string kKey = "content-length:";
    std::string lower(raw);
    for (auto &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    size_t p = lower.find(kKey);
    if (p == std::string::npos) return 0;
    p += kKey.size();
    while (p < raw.size() && (raw[p] == ' ' || raw[p] == '\t')) ++p;
    int64_t v = 0;
    for (; p < raw.size() && raw[p] >= '0' && raw[p] <= '9'; ++p) {
        if (v > (INT64_MAX - 9) / 10) return 0;
        v = v * 10 + (raw[p] - '0');
    }
    return v;
}

struct Transfer {
    Downloader *self = nullptr;
    CURL *handle = nullptr;
    bool encoded = false;  // the body comes compressed: progress counts the bytes on the wire
    DownloadWindow *window = nullptr;
    common::Clock *clock = nullptr;
    const std::function<bool()> *pump = nullptr;
    std::FILE *file = nullptr;
    int64_t size = 0;
    int64_t total = 0;
    int64_t cap = 0;      // bytes the body may reach on disk
    int64_t wireCap = 0;  // bytes the body may reach on the wire; 0 = no such limit
    bool writeFailed = false;
    bool tooLarge = false;
    bool cancelled = false;
    char block[kBlockSize];
    size_t fill = 0;

    void emit() {
        if (fill == 0) return;
        total += int64_t(fill);
        if (window) {
            window->setReceivedText("Received Bytes: " + std::to_string(total));
            // The size from the HEAD request is that of the compressed body when the server
            // compresses, so the bar follows the bytes received from the wire then.
            int64_t done = total;
            curl_off_t wire = 0;
            if (encoded && curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &wire) == CURLE_OK)
                done = int64_t(wire);
            if (done <= size) window->setProgress(done);
        }
        if (std::fwrite(block, 1, fill, file) != fill) writeFailed = true;
        fill = 0;
        if (!(*pump && (*pump)())) clock->sleepMs(1);
        if (window && window->cancelRequested()) cancelled = true;
    }
    // Beyond the size limit: on disk, or on the wire for a compressed body.
    bool overLimit(size_t more) {
        if (total + int64_t(fill) + int64_t(more) > cap) return true;
        curl_off_t wire = 0;
        return wireCap > 0 && curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &wire) == CURLE_OK &&
               int64_t(wire) > wireCap;
    }
};

size_t onBodyHeader(char *p, size_t size, size_t n, void *user) {
    auto *t = static_cast<Transfer *>(user);
    std::string_view line(p, size * n);
    if (line.substr(0, 5) == "HTTP/") t->encoded = false;  // a redirect's next response
    if (encodedHeader(line)) t->encoded = true;
    return size * n;
}

size_t onBody(char *p, size_t size, size_t n, void *user) {
    auto *t = static_cast<Transfer *>(user);
    size_t len = size * n;
    if (t->overLimit(len)) {
        t->tooLarge = true;
        return 0;
    }
    for (size_t i = 0; i < len;) {
        size_t take = kBlockSize - t->fill;
        if (take > len - i) take = len - i;
        std::memcpy(t->block + t->fill, p + i, take);
        t->fill += take;
        i += take;
        if (t->fill == kBlockSize) t->emit();
        if (t->writeFailed || t->cancelled) return 0;
    }
    return len;
}

std::string fileNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool badNameChar(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case '#':
            return true;
        default:
            return false;
    }
}

}  // namespace

Downloader::Downloader(common::Clock &clock, DownloadWindow *window, std::function<bool()> pump)
    : clock_(clock), window_(window), pump_(std::move(pump)) {}

std::string Downloader::targetFileName(const std::string &url) {
    size_t schemeLen = 0;
    for (const char *scheme : {"http://", "https://"})
        if (url.rfind(scheme, 0) == 0) schemeLen = std::strlen(scheme);
    if (schemeLen == 0) return {};
    size_t slash = url.rfind('/');
    size_t hostEnd = url.find('/', schemeLen);
    // There must be a path after the host.
    if (hostEnd == std::string::npos || hostEnd == schemeLen || slash < hostEnd) return {};
    std::string name = url.substr(slash + 1);
    // Names that are only dots or end in a dot or blank are refused too: some file systems strip
    // those, which would turn "..." into the folder itself.
    if (name.empty() || name.size() > 255 || name.back() == '.' || name.back() == ' ') return {};
    for (unsigned char c : name)
        if (badNameChar(c)) return {};
    return name;
}

bool Downloader::pumpMessages() {
    // One message after the other while there are any (a bounded number, so that a flood of
    // repaints cannot hold the transfer).
    for (int i = 0; i < 64 && pump_ && pump_(); ++i) {
    }
    return window_ && window_->cancelRequested();
}

int Downloader::perform(void *easy, bool &cancelled) {
    CURL *h = static_cast<CURL *>(easy);
    CURLM *multi = curl_multi_init();
    if (!multi) return CURLE_FAILED_INIT;
    curl_multi_add_handle(multi, h);
    CURLcode rc = CURLE_OK;
    for (int running = 1; running;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (!running) break;
        if (pumpMessages()) {
            cancelled = true;
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    if (!cancelled) {
        int queued = 0;
        while (CURLMsg *m = curl_multi_info_read(multi, &queued))
            if (m->msg == CURLMSG_DONE && m->easy_handle == h) rc = m->data.result;
    }
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
    return rc;
}

int64_t Downloader::headSize(const std::string &url, long timeoutMs, bool &cancelled) {
    CURL *h = curl_easy_init();
    if (!h) return 0;
    HeadState st;
    char errorBuffer[CURL_ERROR_SIZE];
    curl_slist *headers = commonSetup(h, url, caBundle_, errorBuffer);
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &st);
    int64_t size = 0;
    if (perform(h, cancelled) == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200) size = contentLengthOf(st.raw);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return size;
}

DownloadResult Downloader::Download_File(const std::string &url, const std::string &folder, bool hide,
                                         DownloadKind kind) {
    DownloadResult res;
    std::string name = targetFileName(url);
    if (name.empty()) {
        res.error = "Ungültige Download-Adresse: " + url;
        if (log_) log_("# Download von {" + url + "} fehlgeschlagen: " + res.error);
        return res;
    }
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    res.path = dir + name;
    const std::string part = res.path + ".part";
    auto fail = [&](const std::string &error) {
        res.error = error;
        if (log_) log_("# Download von {" + url + "} fehlgeschlagen: " + res.error);
    };

    if (window_) window_->open(title_, dir, hide);
    std::FILE *f = std::fopen(part.c_str(), "wb");
    if (!f) {
        fail("Datei kann nicht angelegt werden: " + res.path);
        if (window_) window_->close();
        return res;
    }
    res.written = true;
    globalInit();
    if (window_) window_->setCancelEnabled(true);

    using Steady = std::chrono::steady_clock;
    const Steady::time_point start = Steady::now();
    const long deadlineMs = long(limits_.deadlineSeconds) * 1000;
    auto remainingMs = [&] {
        const long used =
            long(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
        return std::max(1L, deadlineMs - used);
    };

    bool cancelled = false;
    res.size = headSize(url, deadlineMs, cancelled);
    if (window_) {
        window_->setSizeText("Filesize: " + std::to_string(res.size));
        window_->setProgressRange(res.size);
    }

    Transfer t;
    t.self = this;
    t.window = window_;
    t.clock = &clock_;
    t.pump = &pump_;
    t.file = f;
    t.size = res.size;
    // An update may not grow beyond the size the server states for it; anything else beyond the
    // limit of its kind.
    if (kind == DownloadKind::Update && res.size > 0) {
        t.cap = std::min(res.size, limits_.maxUpdateSize);
        t.wireCap = res.size;
    } else {
        t.cap = kind == DownloadKind::Update ? limits_.maxUpdateSize : limits_.maxFileSize;
    }

    CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
    if (!cancelled) {
        CURL *h = curl_easy_init();
        rc = CURLE_FAILED_INIT;
        char errorBuffer[CURL_ERROR_SIZE] = "";
        if (h) {
            t.handle = h;
            curl_slist *headers = commonSetup(h, url, caBundle_, errorBuffer);
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, remainingMs());
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onBodyHeader);
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
            rc = CURLcode(perform(h, cancelled));
            if (!t.writeFailed && !t.tooLarge && !t.cancelled && !cancelled)
                t.emit();  // the last, shorter block
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &res.httpStatus);
            curl_slist_free_all(headers);
            curl_easy_cleanup(h);
        }
        if (rc != CURLE_OK && !t.writeFailed && !t.tooLarge && !t.cancelled && !cancelled)
            res.error = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
    }
    if (window_) window_->setCancelEnabled(false);
    res.received = t.total;
    res.cancelled = cancelled || t.cancelled;
    res.tooLarge = t.tooLarge;
    res.timedOut = rc == CURLE_OPERATION_TIMEDOUT && remainingMs() <= 1;
    res.complete = rc == CURLE_OK && !t.writeFailed && !res.cancelled && !res.tooLarge;
    if (std::fclose(f) != 0 && res.complete) {
        res.complete = false;
        t.writeFailed = true;
    }
    const std::string shown = fileNameOf(res.path);
    if (t.writeFailed) {
        fail("Schreibfehler: " + res.path);
    } else if (res.cancelled) {
        fail("Der Download von " + shown + " wurde abgebrochen.");
    } else if (res.tooLarge) {
        fail("Der Download von " + shown + " wurde abgebrochen: Die Datei ist größer als die erlaubten " +
             std::to_string(t.wireCap > 0 ? t.wireCap : t.cap) + " Bytes.");
    } else if (res.timedOut) {
        fail("Der Download von " + shown +
             " wurde abgebrochen: Der Server hat die Datei nicht innerhalb von " +
             std::to_string(limits_.deadlineSeconds) + " Sekunden geliefert.");
    } else if (!res.complete) {
        fail(res.error);
    }
    if (window_) window_->setProgress(0);
    // Only a complete body takes the file's place. A transfer that broke off leaves an empty file,
    // as a server that does not answer does: a cut-off body could still begin with a valid header
    // and would then be taken for the whole, and what a caller finds there must never be the file
    // of an earlier download.
    if (res.complete) {
        std::error_code ec;
        std::filesystem::rename(part, res.path, ec);
        if (ec) {
            res.complete = false;
            fail("Schreibfehler: " + res.path);
        }
    }
    if (!res.complete) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        if (std::FILE *g = std::fopen(res.path.c_str(), "wb")) std::fclose(g);
    }
    if (window_) window_->close();
    if ((res.tooLarge || res.timedOut) && notify_) notify_("Download abgebrochen!", res.error);
    return res;
}

}  // namespace wb
