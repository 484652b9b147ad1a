#pragma once

#include <curl/curl.h>

namespace peelmark {

// The libcurl functions that the form post uses, loaded the first time a
// post is made rather than at every start of the program: libcurl with its
// TLS, Kerberos and LDAP libraries is 26 shared libraries, whose loading
// took about 15 ms of every start (a command-line conversion of a small page
// takes about 55 ms in all).
struct CurlApi {
    CURL *(*easy_init)();
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    const char *(*easy_strerror)(CURLcode);
    void (*easy_cleanup)(CURL *);
    CURLM *(*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM *, CURL *);
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *);
    CURLMcode (*multi_setopt)(CURLM *, CURLMoption, ...);
    CURLMcode (*multi_socket_action)(CURLM *, curl_socket_t, int, int *);
    CURLMsg *(*multi_info_read)(CURLM *, int *);
    CURLMcode (*multi_cleanup)(CURLM *);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
};

// libcurl, loaded and globally initialised once per run. Throws
// std::runtime_error, with the system's reason, when it cannot be loaded.
const CurlApi &Curl();

} // namespace peelmark
