// Peak memory of reading a large getAllFolders answer, against the answer's size: the body
// held, parsed into the element tree and converted into the folder rows, as a call does.
// Usage: build/bench/bench_answer_memory [FOLDERS]   (default 270,000: about 110 MiB)
// Prints the document size, the peak resident size and their ratio (the goal is about 4 or
// less). Not a Google Benchmark loop: one parse per process, so the peak is this parse's.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/soap_wire.h"

namespace {

std::string Document(int folders) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
      "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>"
      "<ns1:getAllFoldersResponse xmlns:ns1=\"urn:x\"><getAllFoldersReturn "
      "xsi:type=\"soapenc:Array\" xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  d.reserve(static_cast<size_t>(folders) * 440 + 512);
  for (int i = 0; i < folders; ++i) {
    const std::string n = std::to_string(1000 + i);
    d += "<item xsi:type=\"ns2:AccountItem\" xmlns:ns2=\"urn:t\"><date xsi:type=\"xsd:dateTime\">"
         "2024-05-06T07:08:09.123Z</date><directory xsi:type=\"xsd:boolean\">true</directory>"
         "<downloadLink xsi:type=\"xsd:string\">http://127.0.0.1:8080/download?id=" +
         n + "</downloadLink><id xsi:type=\"xsd:long\">" + n +
         "</id><name xsi:type=\"xsd:string\">Folder number " + n +
         "</name><parentId xsi:type=\"xsd:long\">" + n +
         "</parentId><size xsi:type=\"xsd:long\">0</size></item>";
  }
  d += "</getAllFoldersReturn></ns1:getAllFoldersResponse></soapenv:Body></soapenv:Envelope>";
  return d;
}

long PeakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 270000;
  size_t docBytes, rows;
  {
    std::string body = Document(folders);
    docBytes = body.size();
    zd::SoapAnswer answer(body);
    body = std::string();  // a call drops the body once it is parsed
    rows = answer.accountItemsResult().size();
  }
  const double peak = PeakKiB() * 1024.0;
  std::printf("answer %.1f MiB, %zu rows, peak RSS %.1f MiB, ratio %.2f\n",
              docBytes / 1048576.0, rows, peak / 1048576.0, peak / docBytes);
  return rows == static_cast<size_t>(folders) ? 0 : 1;
}
