// The print-queue printer port on libcups.
#include "printing/queue_printer_port.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace shiptab {
namespace {

// Buffers each printout in memory and hands it to the CUPS scheduler as one raw job. Writes inside
// a printout only append; FinishJob, Close and a write outside a printout lead to Submit, which
// opens its own connection, settles a job left by an earlier attempt, checks the queue, then
// creates the job and streams its document. The id of a job with an unknown fate survives a throw,
// so the next attempt asks about it before making another. The helpers turn transport errors and
// IPP statuses into FailureKind values.
constexpr char kLooseTitle[] = "Printout";
constexpr size_t kChunk = 64 * 1024;

// Returning 0 tells libcups to stop waiting; any other value would make it wait for another
// period.
int GiveUpOnTimeout(http_t*, void*) { return 0; }

// A connection to the scheduler, closed when it goes.
class Scheduler {
 public:
  explicit Scheduler(int timeoutMs) {
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr);
    // errno is saved at once, since later calls may overwrite it before connectError() is read.
    error_ = http_ == nullptr ? errno : 0;
    // This limit covers requests after the connection is made and is in seconds: 30000 ms becomes
    // 30.0.
    if (http_ != nullptr) httpSetTimeout(http_, timeoutMs / 1000.0, GiveUpOnTimeout, nullptr);
  }
  ~Scheduler() {
    if (http_ != nullptr) httpClose(http_);
  }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  http_t* get() const { return http_; }
  int connectError() const { return error_; }

 private:
  http_t* http_ = nullptr;
  int error_ = 0;
};

// The coding flag percent-encodes the queue name, so a "%" in it arrives as "%25" and cannot break
// the URI.
std::string PrinterUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  return uri;
}

// The caller passes the request to cupsDoRequest, which frees it, so no caller deletes it.
ipp_t* NewRequest(ipp_op_t operation) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// The failure of the last request on `http`: its transport error when the
// connection broke or timed out, else the scheduler's IPP status.
FailureKind LastFailure(http_t* http) {
  const int transport = http != nullptr ? httpError(http) : 0;
  if (transport == ETIMEDOUT) return FailureKind::DeviceTimeout;
  if (transport != 0) return FailureFromErrno(transport, true);
  // With no transport error the IPP status decides; a success status found here ends up as
  // DeviceIoError through the default case.
  return FailureFromIppStatus(cupsLastError());
}

FailureKind ConnectFailure(int error) {
  return error == ETIMEDOUT ? FailureKind::DeviceTimeout : FailureKind::DeviceUnavailable;
}

// Matches by prefix because IPP reasons may carry a severity suffix: "media-empty" also matches
// "media-empty-warning". A missing attribute gives false.
bool HasKeyword(ipp_attribute_t* attribute, const char* prefix) {
  const size_t length = std::strlen(prefix);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    const char* value = ippGetString(attribute, i, nullptr);
    if (value != nullptr && std::strncmp(value, prefix, length) == 0) return true;
  }
  return false;
}

// Get-Printer-Attributes of `queue`: the response, or null with
// cupsLastError() set. The caller frees it.
ipp_t* QueueAttributes(http_t* http, const std::string& queue) {
  ipp_t* request = NewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  static const char* const kWanted[] = {"printer-state", "printer-state-reasons", "printer-is-accepting-jobs"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  // Statuses up to this one are successes; an error response is freed here, so callers need to
  // test only for null.
  if (response != nullptr && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    return nullptr;
  }
  return response;
}

// Throws unless `queue` is taking and printing jobs.
void RequireQueueReady(http_t* http, const std::string& queue) {
  ipp_t* response = QueueAttributes(http, queue);
  if (response == nullptr) throw PlatformFailure(LastFailure(http));
  ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* reasons = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD);
  ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  // An attribute absent from the response counts as no obstacle: the queue is then taken as
  // neither stopped nor refusing.
  const bool stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  const bool refusing = accepting != nullptr && !ippGetBoolean(accepting, 0);
  const bool paperOut = HasKeyword(reasons, "media-empty") || HasKeyword(reasons, "media-needed");
  // The attributes belong to the response, so it is freed only after the flags have been computed.
  ippDelete(response);
  // Tested before the general case, which would otherwise hide the paper reason. A queue that
  // reports missing paper but is not stopped still gets the job.
  if (stopped && paperOut) throw PlatformFailure(FailureKind::PrinterOutOfPaper);
  if (stopped || refusing) throw PlatformFailure(FailureKind::DeviceUnavailable);
}

enum class JobFate { Delivered, Incomplete };

// Whether the scheduler holds job `id` with its whole document (it prints or
// has printed it) or still waits for the document (or dropped the job).
// Empty when the scheduler cannot tell now.
std::optional<JobFate> AskJobFate(http_t* http, int id) {
  ipp_t* request = NewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  static const char* const kWanted[] = {"job-state", "job-state-reasons"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  const ipp_status_t status = cupsLastError();
  if (response == nullptr || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (response != nullptr) ippDelete(response);
    // A job the scheduler no longer knows counts as Incomplete, so the printout is sent again;
    // other errors leave the question open.
    if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_GONE) return JobFate::Incomplete;
    return std::nullopt;
  }
  ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
  ipp_attribute_t* reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD);
  const int value = state != nullptr ? ippGetInteger(state, 0) : 0;
  const bool incoming = HasKeyword(reasons, "job-incoming");
  ippDelete(response);
  // Cancelled and aborted jobs are not in this list, nor is a missing state, which reads as 0;
  // they all give Incomplete.
  const bool held = value == IPP_JSTATE_PENDING || value == IPP_JSTATE_HELD || value == IPP_JSTATE_PROCESSING ||
                    value == IPP_JSTATE_STOPPED || value == IPP_JSTATE_COMPLETED;
  // A held job whose reasons include "job-incoming" is still waiting for its document, so the
  // state alone does not prove delivery.
  return held && !incoming ? JobFate::Delivered : JobFate::Incomplete;
}

}  // namespace

FailureKind FailureFromIppStatus(int ippStatus) {
  switch (static_cast<ipp_status_t>(ippStatus)) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
      return FailureKind::DeviceUnavailable;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_INFO_NEEDED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_CLOSED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_LIMIT_REACHED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED:
      return FailureKind::PermissionDenied;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TIMEOUT:
    case IPP_STATUS_ERROR_TEMPORARY:
      return FailureKind::DeviceTimeout;
    case IPP_STATUS_ERROR_DEVICE:
    case IPP_STATUS_ERROR_INTERNAL:
      return FailureKind::DeviceFault;
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
      return FailureKind::DiskFull;  // the scheduler's spool has no room for it
    default:
      return FailureKind::DeviceIoError;
  }
}

Result<std::string> LookUpPrintQueue(const std::string& queue, int timeoutMilliseconds) {
  std::string server = cupsServer();
  // A server name starting with "/" is a local socket path and has no port; a host name gets one
  // for the messages.
  if (!server.empty() && server[0] != '/') server += ":" + std::to_string(ippPort());
  Scheduler scheduler(timeoutMilliseconds);
  if (scheduler.get() == nullptr) return Status::Unavailable("the print scheduler at " + server + " does not answer");
  std::string name = queue;
  if (name.empty()) {
    ipp_t* response = cupsDoRequest(scheduler.get(), NewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    ipp_attribute_t* attribute =
        response != nullptr ? ippFindAttribute(response, "printer-name", IPP_TAG_NAME) : nullptr;
    if (attribute != nullptr) name = ippGetString(attribute, 0, nullptr);
    const ipp_status_t status = cupsLastError();
    if (response != nullptr) ippDelete(response);
    if (name.empty()) {
      // A successful answer that carries no printer name also means that there is no default
      // queue.
      if (status == IPP_STATUS_ERROR_NOT_FOUND || status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        return Status::NotFound("the print scheduler at " + server + " has no default queue");
      }
      return Status::Unavailable("the print scheduler at " + server + " does not answer: " + cupsLastErrorString());
    }
  }
  // A default queue's name is checked here too, by the same request as a name given by the caller.
  ipp_t* attributes = QueueAttributes(scheduler.get(), name);
  if (attributes == nullptr) {
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
      return Status::NotFound("the print scheduler at " + server + " has no print queue \"" + name + "\"");
    }
    return Status::Unavailable("the print scheduler at " + server + " does not answer about \"" + name +
                               "\": " + cupsLastErrorString());
  }
  ippDelete(attributes);
  return name;
}

// --- QueuePrinterPort ---

QueuePrinterPort::QueuePrinterPort(std::string queue, int timeoutMilliseconds)
    : queue_(std::move(queue)), timeoutMs_(timeoutMilliseconds) {}

QueuePrinterPort::~QueuePrinterPort() = default;

// Also runs after HandOverJob has delivered the first part, so the rest starts with an empty
// buffer and may be submitted by Close again.
void QueuePrinterPort::StartJob(const PrintJob& job) {
  title_ = job.title.empty() ? kLooseTitle : job.title;
  bytes_.clear();
  submitFailed_ = false;
}

void QueuePrinterPort::Write(std::string_view bytes) {
  if (inJob()) {
    bytes_.append(bytes);
    return;
  }
  // A job of its own, submitted now; a retry of this write submits it again.
  if (bytes.empty()) return;
  title_ = kLooseTitle;
  bytes_.assign(bytes);
  Submit();
  bytes_.clear();
}

// If Submit throws, the clearing is skipped and EndJob keeps the printout open, so the next EndJob
// submits the same bytes.
void QueuePrinterPort::FinishJob() {
  if (!bytes_.empty()) Submit();
  bytes_.clear();
}

void QueuePrinterPort::Close() {
  // A printout whose last submission failed is not tried again here, and an empty one makes no
  // job.
  if (inJob() && !bytes_.empty() && !submitFailed_) {
    try {
      Submit();  // what the printout had printed when the program ended
    } catch (const PlatformFailure&) {
      // The program is ending; the failure was not the operator's request.
    }
  }
  bytes_.clear();
  // Comes last because the test above needs inJob() to be still true.
  DropJob();
}

void QueuePrinterPort::Submit() {
  submitFailed_ = true;  // until the job is in the queue
  Scheduler scheduler(timeoutMs_);
  http_t* http = scheduler.get();
  if (http == nullptr) throw PlatformFailure(ConnectFailure(scheduler.connectError()));

  if (unsettledJobId_ != 0) {
    // The job an earlier attempt made: if the scheduler has it whole, this
    // printout is in the queue already; otherwise it must never print.
    const std::optional<JobFate> fate = AskJobFate(http, unsettledJobId_);
    // The id is kept on this throw, so the next attempt asks again and no second job is made while
    // the first is in doubt.
    if (!fate) throw PlatformFailure(LastFailure(http));
    if (*fate == JobFate::Delivered) {
      lastJobId_ = unsettledJobId_;
      unsettledJobId_ = 0;
      submitFailed_ = false;
      return;
    }
    cupsCancelJob2(http, queue_.c_str(), unsettledJobId_, 0);
    unsettledJobId_ = 0;
  }

  // Checked before the job is created, so a stopped or refusing queue leaves no job behind.
  RequireQueueReady(http, queue_);
  const int id = cupsCreateJob(http, queue_.c_str(), title_.c_str(), 0, nullptr);
  if (id == 0) throw PlatformFailure(LastFailure(http));
  // Recorded before any data is sent: from here until the job is settled, a throw leaves the id
  // for the next attempt.
  unsettledJobId_ = id;

  // HTTP_STATUS_CONTINUE means the scheduler is ready for data. The raw format asks for the bytes
  // to be printed unfiltered, and the final 1 marks this as the job's last document.
  bool sent = cupsStartDocument(http, queue_.c_str(), id, title_.c_str(), CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE;
  // Sends at most 65536 bytes at a time: 150000 bytes go as 65536, 65536 and 18928. The first
  // refused piece ends the loop.
  for (size_t at = 0; sent && at < bytes_.size(); at += kChunk) {
    const size_t length = std::min(kChunk, bytes_.size() - at);
    sent = cupsWriteRequestData(http, bytes_.data() + at, length) == HTTP_STATUS_CONTINUE;
  }
  if (sent) sent = cupsFinishDocument(http, queue_.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  if (!sent) {
    // Read before the second connection, whose requests replace the last error.
    const FailureKind failure = LastFailure(http);
    // Settle the job at once where the scheduler can say what it holds; a
    // job it cannot speak of now is settled by the retry.
    Scheduler again(timeoutMs_);
    if (again.get() != nullptr) {
      const std::optional<JobFate> fate = AskJobFate(again.get(), id);
      // An empty fate equals neither value, so both branches are skipped and the id stays for the
      // next attempt.
      if (fate == JobFate::Delivered) {
        lastJobId_ = id;
        unsettledJobId_ = 0;
        submitFailed_ = false;
        return;
      }
      if (fate == JobFate::Incomplete) {
        cupsCancelJob2(again.get(), queue_.c_str(), id, 0);
        unsettledJobId_ = 0;
      }
    }
    throw PlatformFailure(failure);
  }
  unsettledJobId_ = 0;
  lastJobId_ = id;
  submitFailed_ = false;
}

}  // namespace shiptab
