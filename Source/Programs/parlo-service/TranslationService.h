#pragma once

// What the service answers to each of the plugin's three requests, apart from HTTP: the headers
// and body go in, the reply envelope comes out. Every request that cannot be served gets Status 0
// with a message saying why; nothing here throws.

#include "Programs/parlo-service/ServiceOptions.h"
#include "Programs/parlo-service/TaskRecord.h"
#include "Programs/parlo-service/TaskStore.h"
#include "Programs/parlo-service/TranslatorCatalog.h"

#include <httplib.h>

#include <string_view>

namespace parlo::service
{

// Request headers, looked up without regard to case.
using RequestHeaders = httplib::Headers;

class TranslationService
{
public:
    explicit TranslationService(ServiceOptions options);

    // "/api/ue/checkupdate": Status 4 with the update page in result_errormsg when the plugin's
    // "Version" is older than the latest version, Status 1 otherwise.
    Reply CheckUpdate(const RequestHeaders& headers);

    // "/api/ueparlo/upload": checks the key and headers, opens and reads the upload, and queues the
    // task; the reply carries the task record the plugin sends back when it asks for progress.
    Reply Upload(const RequestHeaders& headers, std::string_view body);

    // "/api/ueparlo/status": the progress of the task named by the body's TaskidList, with the
    // returned archive and the summary once it is done.
    Reply Status(const RequestHeaders& headers, std::string_view body);

    // The reply to a request whose body is over the size limit.
    Reply BodyTooLarge() const;

    const ServiceOptions& Options() const { return options_; }
    TranslatorCatalog& Catalog() { return catalog_; }

private:
    // The caller's key and its user number; an error reply when keys are configured and the
    // request's key is missing or unknown.
    std::optional<Reply> CheckKey(const RequestHeaders& headers, std::string& key, int32_t& userId) const;

    ServiceOptions options_;
    TranslatorCatalog catalog_;
    TaskStore tasks_;
};

} // namespace parlo::service
