/*
 * Lists the CUPS queues and sends raw bytes to one of them. Each public call opens its own
 * connection, which the owning pointer closes on return. Printing needs a fixed order: check the
 * queue, create the job, start its document, write the bytes, finish it. When starting or writing
 * fails, the job is cancelled and the caller gets the CUPS error text.
 */
#include <cups/cups.h>

#include <memory>

#include "platform/spooler.h"

namespace sarivo::platform {

namespace {

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

// Blocks while connecting, with a timeout of 30000 ms. The pointer is null when no connection was
// made, so callers test it first.
Connection connect_cups() {
  return Connection(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
}

std::string last_error() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : "unknown CUPS error";
}

// Asks the scheduler about the queue, so that an unknown name fails with the
// scheduler's own answer rather than a local lookup's.
Result<void> check_queue(http_t* http, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  // The queue name is percent-encoded into the URI: "Kasir 2" ends as /printers/Kasir%202.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", queue.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
  // cupsDoRequest frees the request itself. Only the status matters here, so the answer is freed
  // at once.
  ippDelete(cupsDoRequest(http, request, "/"));
  // The statuses up to this one are successes, including those where attributes were ignored or
  // substituted.
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) return Failure{last_error()};
  return {};
}

}  // namespace

// With no connection the list is simply empty, the same as with no printers.
std::vector<std::string> spooler_printers() {
  std::vector<std::string> names;
  Connection http = connect_cups();
  if (!http) return names;
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(http.get(), &dests);
  for (int i = 0; i < count; ++i) {
    std::string name = dests[i].name;
    if (dests[i].instance != nullptr) name += std::string("/") + dests[i].instance;
    names.push_back(std::move(name));
  }
  cupsFreeDests(count, dests);
  return names;
}

// For "kasir/kecil" the queue is "kasir"; without a slash, find gives npos and substr keeps the
// whole name.
Result<void> spooler_print_raw(const std::string& printer, std::string_view bytes) {
  Connection http = connect_cups();
  if (!http) return Failure{"Gagal membuka spooler CUPS: " + last_error()};
  // "name/instance" names an instance; the job goes to the queue itself.
  std::string queue = printer.substr(0, printer.find('/'));
  if (auto known = check_queue(http.get(), queue); !known) return known;
  int job = cupsCreateJob(http.get(), queue.c_str(), "Sarivo POS", 0, nullptr);
  if (job == 0) return Failure{last_error()};
  // Raw: no filter and no code-page conversion; the queue gets our bytes.
  if (cupsStartDocument(http.get(), queue.c_str(), job, "struk", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
    // Copied before the cancel, whose own outcome would replace the last error.
    std::string error = last_error();
    cupsCancelJob2(http.get(), queue.c_str(), job, 0);
    return Failure{error};
  }
  if (cupsWriteRequestData(http.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
    std::string error = last_error();
    // The document's request is still open on this connection, so it is ended before the cancel is
    // sent.
    cupsFinishDocument(http.get(), queue.c_str());
    cupsCancelJob2(http.get(), queue.c_str(), job, 0);
    return Failure{error};
  }
  if (cupsFinishDocument(http.get(), queue.c_str()) != IPP_STATUS_OK) return Failure{last_error()};
  return {};
}

}  // namespace sarivo::platform
