// A print queue of the system's print scheduler (CUPS, through libcups) as
// the printer port: each printout is one raw job, its bytes exactly as the
// printer channel made them, titled with the printout's name. The one user
// of libcups in the system.
//
// The bytes of a printout are kept in memory and the job is submitted whole
// when the printout ends: the queue is asked whether it is stopped or
// refusing jobs, the job is created, its one document sent and closed. When
// any step fails, the job (if one was made) is cancelled before it can
// print, unless the scheduler already holds its complete document, and the
// failure is thrown as the printer-failure kinds of platform/failure.h
// (queue stopped or not accepting jobs: "Device unavailable"; out of paper
// where the queue says so; no answer in time: "Device timeout" ...). Ending
// the printout again submits the whole job again, so a retry prints the
// printout exactly once: nothing twice, nothing lost. A write outside a
// printout is submitted at once as a job of its own.
//
// The scheduler is the one libcups finds (CUPS_SERVER, client.conf, the
// local socket).
#pragma once

#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/status.h"
#include "printing/printer_port.h"

namespace shiptab {

// A queue looked up at start-up: its name (the default queue's name for an
// empty `queue`), or one line saying why it cannot be used: kUnavailable
// when the scheduler does not answer, kNotFound for no such queue or no
// default queue.
Result<std::string> LookUpPrintQueue(const std::string& queue, int timeoutMilliseconds = 10000);

// The printer failure an IPP status of the scheduler stands for.
FailureKind FailureFromIppStatus(int ippStatus);

class QueuePrinterPort : public PrinterPort {
 public:
  explicit QueuePrinterPort(std::string queue, int timeoutMilliseconds = 30000);
  ~QueuePrinterPort() override;
  QueuePrinterPort(const QueuePrinterPort&) = delete;
  QueuePrinterPort& operator=(const QueuePrinterPort&) = delete;

  void Write(std::string_view bytes) override;
  // Submits a printout cut short by the end of the program as far as it
  // went, unless its submission has failed already.
  void Close() override;

  const std::string& queue() const { return queue_; }
  int lastJobId() const { return lastJobId_; }

 protected:
  void StartJob(const PrintJob& job) override;
  void FinishJob() override;

 private:
  void Submit();

  std::string queue_;
  int timeoutMs_;
  std::string title_;
  std::string bytes_;
  int unsettledJobId_ = 0;  // made by a failed submission, its fate unknown
  bool submitFailed_ = false;
  int lastJobId_ = 0;
};

}  // namespace shiptab
