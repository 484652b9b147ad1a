/*
 * Fills a table of libcurl's functions at run time, once, on the first call of Curl(). A failed
 * load is kept as text beside the table instead of being thrown while loading. Curl() checks that
 * text on each call, so callers get either a complete table or an exception.
 */
#include "online/curlapi.h"

#include <QLibrary>

#include <stdexcept>
#include <type_traits>

namespace peelmark {

namespace {

struct LoadedCurl {
    CurlApi api{};
    QString error;
};

LoadedCurl loadCurl()
{
    LoadedCurl loaded;
    // libcurl.so.4 on Linux; it stays loaded for the rest of the run.
    QLibrary library(QStringLiteral("curl"), 4);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    auto resolve = [&](auto &function, const char *name) {
        // The cast takes its type from the pointer passed in, so a wrong signature in CurlApi
        // would go unnoticed here.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        // Keeps the message of the first missing function; later failures do not replace it.
        if (!function && loaded.error.isEmpty())
            loaded.error = library.errorString();
    };
    CurlApi &api = loaded.api;
    resolve(api.easy_init, "curl_easy_init");
    resolve(api.easy_setopt, "curl_easy_setopt");
    resolve(api.easy_getinfo, "curl_easy_getinfo");
    resolve(api.easy_strerror, "curl_easy_strerror");
    resolve(api.easy_cleanup, "curl_easy_cleanup");
    resolve(api.multi_init, "curl_multi_init");
    resolve(api.multi_add_handle, "curl_multi_add_handle");
    resolve(api.multi_remove_handle, "curl_multi_remove_handle");
    resolve(api.multi_setopt, "curl_multi_setopt");
    resolve(api.multi_socket_action, "curl_multi_socket_action");
    resolve(api.multi_info_read, "curl_multi_info_read");
    resolve(api.multi_cleanup, "curl_multi_cleanup");
    resolve(api.slist_append, "curl_slist_append");
    resolve(api.slist_free_all, "curl_slist_free_all");
    CURLcode (*globalInit)(long) = nullptr;
    resolve(globalInit, "curl_global_init");
    // The error test must come first: globalInit is null when its own lookup failed.
    if (loaded.error.isEmpty() && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        loaded.error = QStringLiteral("its initialisation failed");
    return loaded;
}

} // namespace

const CurlApi &Curl()
{
    // Loaded by the first caller; later callers, on any thread, wait for it.
    static const LoadedCurl loaded = loadCurl();
    // Thrown out here, not in loadCurl(): an exception there would leave the static uninitialised,
    // and the next call would load again.
    if (!loaded.error.isEmpty())
        throw std::runtime_error(QStringLiteral("The HTTP client library (libcurl) could not be loaded: %1")
                                     .arg(loaded.error)
                                     .toStdString());
    return loaded.api;
}

} // namespace peelmark
