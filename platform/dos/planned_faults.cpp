// The plan of faults that a test makes for the DOS services: the faults planned per service and
// call, the reported DOS version, a pretended kernel without openat2, and the trace of calls.
// Only the platform built with KOVELTRA_TEST_SWITCH has it; the shipped build answers the
// services' questions inline (planned_faults.h).

#ifdef KOVELTRA_TEST_SWITCH

#include "platform/dos/planned_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>

#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keeps one process-wide plan of misbehaviour that is consulted as DOS services are called. A plan
// text is split into items, each of which adds a fault or a stall, sets the version or starts the
// trace; tests may also set most of these directly. Faults count down per service and are removed
// once due, while stalls count down and then stay. The plan holds until the reset puts the
// defaults back.
struct planned_stall {
  dos_service service;
  int nth = 1; // counts down; the calls from the one that reaches 0 on stall
  int milliseconds = 0;
};

struct switch_state {
  std::vector<planned_fault> faults; // nth counts down as calls of the service go by
  std::vector<planned_stall> stalls;
  dos_version_number version{5, 0};
  std::string trace_path; // host file that gets one line per DOS call of a planned service
  int trace_descriptor = -1;
  bool no_openat2 = false;
};

// Built on first use, so a plan made during another file's static initialisation finds it already
// constructed.
switch_state &state() {
  static switch_state the_state;
  return the_state;
}

struct service_name {
  std::string_view name;
  dos_service service;
};
// name_of returns the first entry that matches a service, so "delete_file" must stand before
// "delete" for the trace to show the longer name.
constexpr service_name service_names[] = {
    {"create", dos_service::create},
    {"open", dos_service::open},
    {"close", dos_service::close},
    {"read", dos_service::read},
    {"write", dos_service::write},
    {"delete_file", dos_service::delete_file},
    {"delete", dos_service::delete_file},
    {"seek", dos_service::seek},
    {"device_info", dos_service::device_info},
    {"set_device_info", dos_service::set_device_info},
    {"find_first", dos_service::find_first},
    {"find_next", dos_service::find_next},
    {"current_directory", dos_service::current_directory},
    {"exec", dos_service::exec},
    {"resize_memory", dos_service::resize_memory},
    {"return_code", dos_service::return_code},
};

dos_service service_named(std::string_view name) {
  for (const service_name &entry : service_names)
    if (entry.name == name) return entry.service;
  throw std::invalid_argument("unknown DOS service in fault plan: " + std::string(name));
}

// Decimal, or hexadecimal with 0x in front.
int number_of(std::string_view text) {
  std::string digits(text);
  size_t used = 0;
  int value = std::stoi(digits, &used, 0);
  // stoi stops at the first character it cannot use: "5x" gives 5 with one of two characters used,
  // and is refused here. Text without a number, or too big for int, makes stoi itself throw.
  if (used != digits.size()) throw std::invalid_argument("bad number in fault plan: " + digits);
  return value;
}

// Empty parts are kept, so "a::b" gives three parts and empty text gives one. The parts are views
// into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "service:nth:error[:ext]", "service:nth:crit=N[:device]", "service:nth:short=N",
// "service:nth:value=N".
planned_fault fault_of(std::string_view text) {
  std::vector<std::string_view> fields = split(text, ':');
  if (fields.size() < 3 || fields.size() > 4)
    throw std::invalid_argument("bad fault in fault plan: " + std::string(text));
  // The fields not set below keep their defaults, and a -1 left there marks a kind of fault as not
  // asked for. For example, "read:3:5:0x13" makes the third read fail with DOS error 5 and
  // extended error 19.
  planned_fault fault{service_named(fields[0])};
  fault.nth = number_of(fields[1]);
  std::string_view what = fields[2];
  if (what.starts_with("crit=")) {
    fault.critical_code = number_of(what.substr(5));
    if (fields.size() == 4 && fields[3] != "device")
      throw std::invalid_argument("bad fault in fault plan: " + std::string(text));
    fault.critical_on_device = fields.size() == 4;
  } else if (what.starts_with("short=")) {
    fault.short_write_bytes = number_of(what.substr(6));
  } else if (what.starts_with("value=")) {
    fault.reported_value = number_of(what.substr(6));
  } else {
    fault.dos_error = static_cast<uint16_t>(number_of(what));
    if (fields.size() == 4) fault.extended_error = static_cast<uint16_t>(number_of(fields[3]));
  }
  return fault;
}

std::string_view name_of(dos_service service) {
  for (const service_name &entry : service_names)
    if (entry.service == service) return entry.name;
  return "?";
}

void start_trace(std::string_view host_path) {
  // A second "trace=" item replaces the first, so the earlier descriptor is closed before its
  // number is overwritten.
  if (state().trace_descriptor >= 0) close(state().trace_descriptor);
  state().trace_path = std::string(host_path);
  state().trace_descriptor =
      open(state().trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (state().trace_descriptor < 0)
    throw std::invalid_argument("cannot open trace file: " + state().trace_path);
}

// One write per line and no buffer, so that the trace is whole however the program ends.
void trace_call(dos_service service) {
  if (state().trace_descriptor < 0) return;
  std::string line(name_of(service));
  line += '\n';
  (void)!write(state().trace_descriptor, line.data(), line.size());
}

// "stall=service:nth:MS".
planned_stall stall_of(std::string_view text) {
  std::vector<std::string_view> fields = split(text, ':');
  if (fields.size() != 3)
    throw std::invalid_argument("bad stall in fault plan: " + std::string(text));
  return {service_named(fields[0]), number_of(fields[1]), number_of(fields[2])};
}

// Signals held meanwhile, as in a disk's uninterruptible wait: none can run until it is over.
void stall_for(int milliseconds) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  // The remainder keeps the nanoseconds below one second, as nanosleep requires: 1500 ms becomes 1
  // s and 500,000,000 ns.
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // An interrupted nanosleep stores the time still to wait in `left`, so the next turn sleeps only
  // the rest.
  while (nanosleep(&left, &left) != 0) {
  }
  // The former mask is put back rather than an empty one, so signals the caller had blocked stay
  // blocked.
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

void wait_planned_stall(dos_service service) {
  for (planned_stall &stall : state().stalls) {
    if (stall.service != service) continue;
    // With nth 3, two calls lower it to 1 and pass; the third and all later ones stall, as the
    // entry is never removed.
    if (stall.nth > 1) {
      --stall.nth;
      continue;
    }
    stall_for(stall.milliseconds);
  }
}

std::optional<planned_fault> take_planned_fault(dos_service service) {
  // Traced before the plan is searched, so a call that is made to fail has its line too.
  trace_call(service);
  std::vector<planned_fault> &faults = state().faults;
  std::optional<planned_fault> due;
  for (auto it = faults.begin(); it != faults.end();) {
    // The count is lowered only when the service matches. The search goes on after a fault is
    // found, so that later entries count this call as well; if two fall due together, the first
    // planned is returned and the other is dropped.
    if (it->service == service && --it->nth <= 0) {
      if (!due) due = *it;
      it = faults.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

dos_version_number reported_dos_version() { return state().version; }

bool openat2_pretended_missing() { return state().no_openat2; }

void pretend_no_openat2(bool missing) { state().no_openat2 = missing; }

void plan_fault(const planned_fault &fault) { state().faults.push_back(fault); }

void set_reported_dos_version(uint8_t major, uint8_t minor) { state().version = {major, minor}; }

void reset_test_switch() {
  state().faults.clear();
  state().stalls.clear();
  state().version = {5, 0};
  state().no_openat2 = false;
  if (state().trace_descriptor >= 0) close(state().trace_descriptor);
  // trace_call and start_trace go by this number; left as it was, they would write to or close a
  // descriptor that may since belong to another file.
  state().trace_descriptor = -1;
  state().trace_path.clear();
}

void plan_faults_from_text(std::string_view plan) {
  for (std::string_view item : split(plan, ';')) {
    // Lets a plan be empty or end in ';'.
    if (item.empty()) continue;
    if (item.starts_with("trace=")) {
      start_trace(item.substr(6));
    } else if (item.starts_with("stall=")) {
      state().stalls.push_back(stall_of(item.substr(6)));
    } else if (item.starts_with("version=")) {
      std::vector<std::string_view> numbers = split(item.substr(8), '.');
      if (numbers.size() != 2) throw std::invalid_argument("bad version in fault plan");
      set_reported_dos_version(static_cast<uint8_t>(number_of(numbers[0])),
                               static_cast<uint8_t>(number_of(numbers[1])));
    } else {
      // Any item without one of the prefixes above is read as a fault, so an unknown word throws
      // there as an unknown service or a malformed fault.
      plan_fault(fault_of(item));
    }
  }
}

#endif
