// Reading answers: one table of (answer -> result or failure message).
#include <gtest/gtest.h>

#include <functional>

#include "service/soap_wire.h"

namespace zd {
namespace {

const std::string kEnvOpen =
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const std::string kEnvClose = "</soapenv:Envelope>";

std::string Body(const std::string& inner) {
  return kEnvOpen + "<soapenv:Body>" + inner + "</soapenv:Body>" + kEnvClose;
}
std::string Resp(const std::string& inner) {
  return Body("<ns1:opResponse xmlns:ns1=\"urn:x\">" + inner + "</ns1:opResponse>");
}

std::string ItemText(const AccountItem& i) {
  return "{" + (i.date ? *i.date : std::string("-")) + "," + (i.directory ? "D" : "F") + "," +
         i.downloadLink + "," + std::to_string(i.id) + "," + i.name + "," +
         std::to_string(i.parentId) + "," + std::to_string(i.size) + "}";
}

using Reader = std::function<std::string(SoapAnswer&)>;
const Reader kBool = [](SoapAnswer& a) { return std::string(a.boolResult() ? "true" : "false"); };
const Reader kLong = [](SoapAnswer& a) { return std::to_string(a.longResult()); };
const Reader kInt = [](SoapAnswer& a) { return std::to_string(a.intResult()); };
const Reader kString = [](SoapAnswer& a) { return "[" + a.stringResult() + "]"; };
const Reader kLongs = [](SoapAnswer& a) {
  std::string s;
  for (auto v : a.longArrayResult()) s += std::to_string(v) + ";";
  return s;
};
const Reader kItems = [](SoapAnswer& a) {
  std::string s;
  for (const auto& i : a.accountItemsResult()) s += ItemText(i);
  return s;
};
const Reader kNone = [](SoapAnswer&) { return std::string("ok"); };

struct AnswerCase {
  const char* name;
  std::string answer;
  Reader read;
  std::string expected;  // result text, or "!" + failure message
};

TEST(SoapAnswer, Table) {
  const std::string ref3 = Body(
      "<ns1:r xmlns:ns1=\"urn:x\"><getAllFoldersReturn soapenc:arrayType=\"ns2:AccountItem[3]\" "
      "xsi:type=\"soapenc:Array\" xmlns:ns2=\"urn:t\">"
      "<item href=\"#id2\"/><item href=\"#id0\"/><item "
      "href=\"#id1\"/></getAllFoldersReturn></ns1:r>"
      "<multiRef id=\"id0\"><id>10</id><name>a</name></multiRef>"
      "<multiRef id=\"id1\"><id href=\"#id3\"/><name>b</name></multiRef>"
      "<multiRef id=\"id2\"><id>12</id><name>c</name><directory href=\"#id4\"/></multiRef>"
      "<multiRef id=\"id3\">11</multiRef><multiRef id=\"id4\">true</multiRef>");
  const std::vector<AnswerCase> cases = {
      {"single child of any name, true", Resp("<whatever>true</whatever>"), kBool, "true"},
      {"boolean 1", Resp("<x>1</x>"), kBool, "true"},
      {"boolean 0", Resp("<x>0</x>"), kBool, "false"},
      {"boolean in another letter case", Resp("<x>FaLsE</x>"), kBool, "false"},
      {"boolean nonsense", Resp("<x>yes</x>"), kBool, "!Type mismatch in parameter x"},
      {"second child named return", Resp("<a>1</a><return>2</return>"), kLong, "2"},
      {"child named Result in another case", Resp("<a>1</a><RESULT>3</RESULT><c/>"), kLong, "3"},
      {"two children, none is the result", Resp("<a>1</a><b>2</b>"), kLong,
       "!SOAP Response Packet: result element expected, received \"<ns1:opResponse "
       "xmlns:ns1=\"urn:x\"><a>1</a><b>2</b></ns1:opResponse>\""},
      {"no child at all", Resp(""), kString,
       "!SOAP Response Packet: result element expected, received \"<ns1:opResponse "
       "xmlns:ns1=\"urn:x\"/>\""},
      {"procedure ignores the content", Resp("<a>1</a><b>2</b>"), kNone, "ok"},
      {"long with blanks", Resp("<r>\n -42 \t</r>"), kLong, "-42"},
      {"long overflow", Resp("<r>9223372036854775808</r>"), kLong, "!Type mismatch in parameter r"},
      {"long not a number", Resp("<r>12ab</r>"), kLong, "!Type mismatch in parameter r"},
      {"long empty is null", Resp("<r></r>"), kLong, "0"},
      {"long nil", Resp("<r xsi:nil=\"true\">5</r>"), kLong, "0"},
      {"long NULL form", Resp("<r xsi:NULL=\"1\">5</r>"), kLong, "0"},
      {"int out of range", Resp("<r>2147483648</r>"), kInt, "!Type mismatch in parameter r"},
      {"int", Resp("<r>+7</r>"), kInt, "7"},
      {"string keeps blanks and entities", Resp("<r> a&amp;b &lt;&#x20AC;</r>"), kString,
       "[ a&b <\xE2\x82\xAC]"},
      {"string CDATA", Resp("<r><![CDATA[<x>]]></r>"), kString, "[<x>]"},
      {"string nil", Resp("<r xsi:nil=\"true\"/>"), kString, "[]"},
      {"scalar result by reference",
       Body("<ns1:r xmlns:ns1=\"urn:x\"><ret href=\"#a\"/></ns1:r><v id=\"a\">77</v>"), kLong,
       "77"},
      {"reference found among the response element's children first",
       Body("<ns1:r xmlns:ns1=\"urn:x\"><a>0</a><return href=\"#a\"/><v id=\"a\">1</v></ns1:r>"
            "<v id=\"a\">2</v>"),
       kLong, "1"},
      {"dangling reference", Resp("<ret href=\"#nowhere\"/>"), kLong,
       "!SOAP Response Packet: no element with id \"nowhere\" for the reference in element ret"},
      {"reference loop",
       Body("<ns1:r xmlns:ns1=\"urn:x\"><ret href=\"#a\"/></ns1:r><v id=\"a\" href=\"#a\"/>"),
       kLong, "!SOAP Response Packet: reference loop at element v"},
      {"empty array", Resp("<getAllFoldersReturn/>"), kItems, ""},
      {"nil array", Resp("<r xsi:nil=\"true\"/>"), kItems, ""},
      {"three items by reference in reference order", ref3, kItems,
       "{-,D,,12,c,0,0}{-,F,,10,a,0,0}{-,F,,11,b,0,0}"},
      {"item fields in any order, unknown and miscased ignored",
       Resp("<r><x><size>9</size><Name>N</Name><name>n</name><name>second</name><extra>1</extra>"
            "<parentId>-1</parentId><id>4</id><directory>false</directory>"
            "<date>2009-02-28T23:59:60Z</date></x></r>"),
       kItems, "!Type mismatch in parameter date"},
      {"item with valid date and no link",
       Resp("<r><x><date>2009-02-28T23:59:59.5+01:00</date><id>4</id><name>n</name>"
            "<size>9</size><parentId>-1</parentId></x></r>"),
       kItems, "{2009-02-28T23:59:59.5+01:00,F,,4,n,-1,9}"},
      {"item fields first match wins",
       Resp("<r><x><name>first</name><name>second</name><Name>N</Name><id>1</id></x></r>"), kItems,
       "{-,F,,1,first,0,0}"},
      {"null item is left out", Resp("<r><x/><x><id>2</id></x><x xsi:nil=\"1\"/></r>"), kItems,
       "{-,F,,2,,0,0}"},
      {"item with nil date", Resp("<r><x><date xsi:nil=\"true\"/><id>3</id></x></r>"), kItems,
       "{-,F,,3,,0,0}"},
      {"item with bad number", Resp("<r><x><id>x</id></x></r>"), kItems,
       "!Type mismatch in parameter id"},
      {"long array counts children, not arrayType",
       Resp("<r soapenc:arrayType=\"xsd:long[5]\"><item>1</item><other>2</other><item/></r>"),
       kLongs, "1;2;0;"},
      {"fault",
       Body("<soapenv:Fault><faultcode>soapenv:Server</faultcode>"
            "<FaultString>Account is banned</FaultString><detail><a/></detail>"
            "</soapenv:Fault>"),
       kBool, "!Account is banned"},
      {"fault without text", Body("<soapenv:Fault><faultcode>c</faultcode></soapenv:Fault>"), kNone,
       "!"},
      {"not an envelope", "<Envelope><Body/></Envelope>", kNone,
       "!DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
       ":Envelope found"},
      {"envelope of another namespace",
       "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>",
       kNone,
       "!DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
       "http://www.w3.org/2003/05/soap-envelope:Envelope found"},
      {"two bodies",
       kEnvOpen + "<soapenv:Body><r><x>1</x></r></soapenv:Body><soapenv:Body/>" + kEnvClose, kNone,
       "!Invalid SOAP response"},
      {"header that must be understood",
       kEnvOpen +
           "<soapenv:Header><h:Session xmlns:h=\"urn:h\" soapenv:mustUnderstand=\"TRUE\"/>"
           "</soapenv:Header><soapenv:Body><r><x>1</x></r></soapenv:Body>" +
           kEnvClose,
       kLong, "!Soap header Session with attribute 'mustUnderstand' set to true was not handled"},
      {"header entries that may be skipped",
       kEnvOpen +
           "<soapenv:Header><h:A xmlns:h=\"urn:h\" soapenv:mustUnderstand=\"0\"/><h:B "
           "xmlns:h=\"urn:h\"/></soapenv:Header><soapenv:Body><!-- c -->text<r><x>1</x></r>"
           "</soapenv:Body>" +
           kEnvClose,
       kLong, "1"},
      {"empty envelope", kEnvOpen + kEnvClose, kNone,
       "!Invalid SOAP response: the envelope is empty"},
      {"envelope without a body", kEnvOpen + "<soapenv:Header/>" + kEnvClose, kNone,
       "!Invalid SOAP response: the envelope holds no Body"},
      {"HTML page", "<html><body>Proxy error</body></html>", kNone,
       "!DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :html found"},
      {"not XML", "Internal Server Error", kNone,
       "!Invalid answer: not an XML document: Start tag expected, '<' not found (line 1)"},
      {"empty body", "", kNone, "!Invalid answer: not an XML document: Document is empty (line 1)"},
      {"DTD with an entity bomb",
       "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
       "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
           Resp("<r>&b;</r>"),
       kString, "!Invalid answer: a document type declaration is not allowed in a SOAP message"},
      {"external entity",
       "<!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + Resp("<r>&x;</r>"), kString,
       "!Invalid answer: a document type declaration is not allowed in a SOAP message"},
      {"external DTD", "<!DOCTYPE e SYSTEM \"file:///etc/passwd\">" + Resp("<r>1</r>"), kString,
       "!Invalid answer: a document type declaration is not allowed in a SOAP message"},
      {"latin-1 declared encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Resp("<r>\xFC</r>"), kString,
       "[\xC3\xBC]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    try {
      SoapAnswer a(c.answer);
      got = c.read(a);
    } catch (const ServiceError& e) {
      got = std::string("!") + e.what();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(SoapAnswer, FaultCarriesCodeActorAndDetail) {
  try {
    SoapAnswer a(
        Body("<soapenv:Fault><faultcode>soapenv:Client</faultcode><faultstring>bad"
             "</faultstring><faultactor>svc</faultactor><detail><why>x</why></detail>"
             "</soapenv:Fault>"));
    FAIL();
  } catch (const SoapFault& f) {
    EXPECT_STREQ(f.what(), "bad");
    EXPECT_EQ(f.faultCode, "soapenv:Client");
    EXPECT_EQ(f.faultActor, "svc");
    EXPECT_EQ(f.detail, "<detail><why>x</why></detail>");
  }
}

TEST(SoapAnswer, DateTimeForms) {
  for (const char* ok : {"2024-02-29T00:00:00", "1999-12-31T23:59:59.123Z", "2000-01-01T24:00:00",
                         "-0044-03-15T12:00:00-05:30", "12345-01-01T00:00:00+14:00"})
    EXPECT_TRUE(IsXsdDateTime(ok)) << ok;
  for (const char* bad : {"", "2023-02-29T00:00:00", "2024-13-01T00:00:00", "2024-01-01",
                          "2024-01-01 00:00:00", "0000-01-01T00:00:00", "2024-01-01T24:00:01",
                          "2024-01-01T00:00:00.", "2024-01-01T00:00:00+15:00",
                          "2024-01-01T00:00:00Zx", "02024-01-01T00:00:00", "2024-1-01T00:00:00"})
    EXPECT_FALSE(IsXsdDateTime(bad)) << bad;
}

}  // namespace
}  // namespace zd
