// zoroduzo-refservice: the local reference service that stands for the file-hosting service in
// development, tests and benchmarks.
//
//   zoroduzo-refservice [--port 8080] [--data DIR] [--href] [--exit-with-parent]
//
// The first line on stdout is "listening on 127.0.0.1:PORT" (port 0 picks a free port).
#include <libxml/parser.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "operations.h"
#include "server.h"
#include "store.h"

namespace {

void usage() {
  std::fprintf(stderr, "usage: zoroduzo-refservice [--port 8080] [--data DIR] [--href] [--exit-with-parent]\n");
}

}  // namespace

int main(int argc, char** argv) {
  const pid_t parent = getppid();
  int port = 8080;
  std::string dataDir = "./refservice-data";
  refsvc::ServerOptions options;
  bool exitWithParent = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      if (*end || v < 0 || v > 65535) {
        usage();
        return 2;
      }
      port = static_cast<int>(v);
    } else if (a == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--href") {
      options.multiRef = true;
    } else if (a == "--exit-with-parent") {
      exitWithParent = true;
    } else {
      usage();
      return 2;
    }
  }

  // Writes to a closed connection (or a closed stdout) must fail, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM stop the server cleanly from a thread of their own.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  xmlInitParser();

  try {
    refsvc::Store store(dataDir);
    bool demoCreated = false;
    if (!store.HasAccounts()) {
      store.UpsertAccount("demo@example.com", refsvc::PasswordForm("demo"), {});
      demoCreated = true;
    }
    refsvc::ServiceSettings settings;
    refsvc::HttpFront front(store, settings, options);
    int bound = front.Bind(port);
    if (bound <= 0) {
      std::fprintf(stderr, "zoroduzo-refservice: cannot listen on 127.0.0.1:%d\n", port);
      return 1;
    }
    settings.baseUrl = "http://127.0.0.1:" + std::to_string(bound);
    std::printf("listening on 127.0.0.1:%d\n", bound);
    if (demoCreated) std::printf("demo account created: login demo@example.com, password demo\n");
    std::fflush(stdout);

    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      front.Stop();
    });
    stopper.detach();
    if (exitWithParent) {
      // A test that starts the service may die without stopping it; once the service has been
      // handed to another parent, it stops itself.
      std::thread([parent] {
        while (getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(getpid(), SIGTERM);
      }).detach();
    }
    front.Listen();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zoroduzo-refservice: %s\n", e.what());
    return 1;
  }
  return 0;
}
