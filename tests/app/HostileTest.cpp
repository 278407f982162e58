// The printer application against what its clients may send: every request of
// the table goes to a printer of a running application on loopback; after it
// the application still answers, and a good card prints on another printer.

#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "StreamDecoder.h"
#include "support/Documents.h"
#include "support/FilterRunner.h"
#include "support/PrinterApp.h"
#include "support/RasterWriter.h"
#include "support/Slowdown.h"

using namespace kelvo::test;
using Clock = std::chrono::steady_clock;

namespace {

// SetUp makes both printers with one driver and one ready device. Hostile requests go to the
// first; the second is kept for the good card that must still print afterwards.
constexpr const char* kTarget = "target";
constexpr const char* kOther = "other";

// One IPP connection to the application, with a time limit on every answer
// so that a server that hangs fails the test instead of holding it.
class IppClient {
public:
    // Connects over IPv4 without encryption, waiting at most 10000 ms. A failed connection leaves
    // a null handle, which send() turns into a missing answer, so the constructor needs no error
    // path.
    explicit IppClient(int port)
        : m_port(port), m_http(httpConnect2("localhost", port, nullptr, AF_INET,
                                            HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr))
    {
        // The limit holds for a wait on the socket, in seconds. With no callback to extend it, a
        // wait that runs out ends the request without a response.
        if (m_http != nullptr)
            httpSetTimeout(m_http, 30.0, nullptr, nullptr);
    }
    ~IppClient() { httpClose(m_http); }
    // The handle has one owner that closes it; a copy would close it a second time.
    IppClient(const IppClient&) = delete;
    IppClient& operator=(const IppClient&) = delete;

    // Starts a request with the operation attributes that name the printer and the user. Callers
    // append further operation attributes first and job attributes last, then hand the request to
    // send(), which takes ownership of it.
    ipp_t* request(ipp_op_t op, const std::string& printer) const
    {
        ipp_t* request = ippNewRequest(op);
        ippAddString(
            request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
            ("ipp://localhost:" + std::to_string(m_port) + "/ipp/print/" + printer).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     "tester");
        return request;
    }

    // Sends the request (and the file); the answer, or null without one.
    ipp_t* send(ipp_t* request, const std::string& printer, const std::string& file = "") const
    {
        if (m_http == nullptr) {
            // The CUPS calls below free the request whatever happens, so this path must free it
            // too. Callers never delete a request after send(), but the response is theirs to
            // delete.
            ippDelete(request);
            return nullptr;
        }
        const std::string resource = "/ipp/print/" + printer;
        return file.empty() ? cupsDoRequest(m_http, request, resource.c_str())
                            : cupsDoFileRequest(m_http, request, resource.c_str(), file.c_str());
    }

private:
    int m_port;
    http_t* m_http;
};

// Keeps a missing reply apart from a refusal. The status starts as an error, so a request without
// a reply can't be mistaken for an accepted one; tests that expect a refusal need answered as well
// to tell the two apart.
struct Answer {
    bool answered = false;
    ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
    int jobId = 0;
};

// Takes ownership of the response and copies out what the tests need. The job id stays 0 when the
// response carries none, as for a refused job.
Answer answerOf(ipp_t* response)
{
    Answer answer;
    if (response == nullptr)
        return answer;
    answer.answered = true;
    answer.status = ippGetStatusCode(response);
    answer.jobId = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    return answer;
}

struct JobEnd {
    int state = 0; // 0 when it did not end in time
    // The message of the last poll, kept even when the wait runs out so that a failed check can
    // print it.
    std::string message;
};

struct Printer {
    const char* name;
    const char* driver;
    const char* device;
};

// Gives each test its own running application, two printers and a one-card document. The members
// are public because the cases are free functions that take the fixture.
class HostileFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with an
        // application that did not start.
        ASSERT_EQ(app.error(), "");
        for (const Printer& printer : {Printer {kTarget, "kelvo_k210c", "kelvo-emu://ready"},
                                       Printer {kOther, "kelvo_k210c", "kelvo-emu://ready"}})
            ASSERT_TRUE(app.addPrinter(printer.name, printer.driver, printer.device))
                << app.serverLog();
        card = work.file("card.pwg");
        ASSERT_TRUE(writePwgRaster(card, {solidPage(40, 120, 200)}));
    }

    // Opens a connection for each call and changes no member, so several threads can print through
    // one fixture at once.
    Answer print(const std::string& printer, const std::string& file, const std::string& format,
                 const std::function<void(ipp_t*)>& attributes = {}) const
    {
        IppClient client(app.port());
        ipp_t* request = client.request(IPP_OP_PRINT_JOB, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     format.c_str());
        // Runs last because IPP sends attributes in groups: the job attributes that callbacks add
        // must follow the complete operation group.
        if (attributes)
            attributes(request);
        return answerOf(client.send(request, printer, file));
    }

    // Waits for the job to end: its state (7 canceled, 8 aborted, 9 completed)
    // and message.
    JobEnd waitForJob(const std::string& printer, int jobId, double seconds = 60) const
    {
        JobEnd end;
        IppClient client(app.port());
        // The limit grows with the slowdown factor: 20 seconds at a factor of 3 become 60.
        const auto until = Clock::now() + std::chrono::duration<double>(seconds * kSlowdown);
        while (Clock::now() < until) {
            ipp_t* request = client.request(IPP_OP_GET_JOB_ATTRIBUTES, printer);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
            ipp_t* response = client.send(request, printer);
            // A poll without a response, or a response without the attribute, gives state 0, which
            // counts as not ended, so the loop tries again until the deadline.
            const int state =
                ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
            const char* message = ippGetString(
                ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT), 0, nullptr);
            // The text belongs to the response, so it is copied before the response is deleted.
            end.message = message != nullptr ? message : "";
            ippDelete(response);
            // The states pending, held, processing and stopped are 3 to 6, so everything from 7
            // upwards is final.
            if (state >= IPP_JSTATE_CANCELED) {
                end.state = state;
                return end;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return end;
    }

    // Returns the attribute as text, or an empty string when there is no response or it lacks the
    // attribute. Text beyond the 1024-byte buffer is cut off.
    std::string printerAttribute(const std::string& printer, const char* name) const
    {
        IppClient client(app.port());
        ipp_t* request = client.request(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     name);
        ipp_t* response = client.send(request, printer);
        char value[1024] = "";
        // The zero tag matches a value of whatever type, so one function serves keywords, names
        // and numbers.
        if (ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO))
            ippAttributeString(attribute, value, sizeof value);
        ippDelete(response);
        return value;
    }

    bool printerAnswers(const std::string& printer) const
    {
        IppClient client(app.port());
        const Answer answer =
            answerOf(client.send(client.request(IPP_OP_GET_PRINTER_ATTRIBUTES, printer), printer));
        return answer.answered && answer.status == IPP_STATUS_OK;
    }

    // A good card on the printer is printed.
    void expectGoodCardPrints(const std::string& printer) const
    {
        Answer answer;
        // A printer still busy with a raster job answers server-error-busy.
        for (int attempt = 0; attempt < 100; ++attempt) {
            answer = print(printer, card, "image/pwg-raster");
            if (answer.status != IPP_STATUS_ERROR_BUSY)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // Without an accepted job there is no job id to wait for, so the check is fatal.
        ASSERT_EQ(answer.status, IPP_STATUS_OK) << ippErrorString(answer.status);
        const JobEnd end = waitForJob(printer, answer.jobId);
        EXPECT_EQ(end.state, IPP_JSTATE_COMPLETED) << end.message;
    }

    // A file of random bytes.
    std::string randomFile(const std::string& name, size_t size) const
    {
        std::mt19937 random(size);
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        const std::string path = work.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The first part of a document.
    std::string cutShort(const std::string& path, double part) const
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string cut = path + ".cut";
        std::ofstream(cut, std::ios::binary)
            << bytes.substr(0, static_cast<size_t>(bytes.size() * part));
        return cut;
    }

    // A PWG raster card whose header claims a page of width x height pixels,
    // followed by a few lines only.
    std::string claimedPage(unsigned width, unsigned height) const
    {
        RasterPage page = solidPage(40, 120, 200, width, height);
        page.truncateTo = 65536;
        const std::string path = work.file("claimed.pwg");
        EXPECT_TRUE(writePwgRaster(path, {page}));
        return path;
    }

    // The job's end after a document that must not print: aborted, with a
    // message naming why.
    void expectRefusedJob(const Answer& answer, const std::string& message) const
    {
        ASSERT_TRUE(answer.answered);
        if (answer.status != IPP_STATUS_OK) {
            EXPECT_EQ(answer.status, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED)
                << ippErrorString(answer.status);
            // A request refused at once has no job, so there is neither a state nor a message to
            // check.
            return;
        }
        const JobEnd end = waitForJob(kTarget, answer.jobId, 20);
        EXPECT_EQ(end.state, IPP_JSTATE_ABORTED) << end.message;
        // Part of the text is enough; callers pass only the words that identify the reason.
        EXPECT_NE(end.message.find(message), std::string::npos) << end.message;
    }

    std::string webPage(const std::string& page) const
    {
        return runProgram({"curl", "-s", "--max-time", "20", url(page)}).output;
    }

    // Collects links that begin with a slash and cuts each at a query or fragment, so "/a/b?x=1"
    // gives "/a/b". Relative links and links with a host are not matched. Repeats stay in the
    // list.
    std::vector<std::string> webLinks(const std::string& page) const
    {
        const std::string html = webPage(page);
        std::vector<std::string> links;
        const std::regex href("href=\"(/[^\"#?]*)");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), href);
             it != std::sregex_iterator(); ++it)
            links.push_back((*it)[1]);
        return links;
    }

    // Discards the page and returns curl's three-digit status as text. Without an HTTP answer curl
    // reports "000", which fails a comparison with "200".
    std::string webStatus(const std::string& page) const
    {
        return runProgram({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time",
                           "20", url(page)})
            .output;
    }

    // The page must begin with a slash, since it follows the port directly.
    std::string url(const std::string& page) const
    {
        return "http://localhost:" + std::to_string(app.port()) + page;
    }

    TempDir work;
    PrinterAppServer app;
    std::string card;
};

// The name becomes the end of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
struct HostileCase {
    const char* name;
    std::function<void(HostileFixture&)> send;
};

// GoogleTest finds this by overload and prints the name in failure output instead of the bytes of
// the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileRequestTest : public HostileFixture,
                           public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileRequestTest, TheApplicationAndItsOtherPrintersCarryOn)
{
    // A fatal check or a skip inside the case returns only from the case's function, so the checks
    // below run after it too.
    GetParam().send(*this);
    EXPECT_TRUE(printerAnswers(kTarget)) << app.serverLog();
    expectGoodCardPrints(kOther);
}

void webPages(HostileFixture& t)
{
    // Every page the home page and the printer's page link to, and theirs.
    std::set<std::string> pages = {"/", std::string("/") + kTarget + "/"};
    // Loops over a copy of the two start pages, because the set grows inside the loop. Pages found
    // this way are fetched later but not searched for more links.
    for (const std::string& start : std::vector<std::string>(pages.begin(), pages.end())) {
        for (const std::string& link : t.webLinks(start))
            pages.insert(link);
    }
    for (const std::string& page : pages) {
        if (page.find(".png") != std::string::npos || page.find(".css") != std::string::npos)
            continue;
        EXPECT_EQ(t.webStatus(page), "200") << page;
        // Fatal, so that the first page after which the printer falls silent is the one named.
        ASSERT_TRUE(t.printerAnswers(kTarget)) << "after " << page << "\n" << t.app.serverLog();
    }
    // Keeps the test from passing when no links were found: the two start pages alone are not
    // enough, and at least four more must turn up.
    EXPECT_GT(pages.size(), 5u);
}

void unknownFormat(HostileFixture& t)
{
    t.expectRefusedJob(
        t.print(kTarget, t.randomFile("garbage.bin", 20000), "application/octet-stream"), "format");
}

// Looser than expectRefusedJob(): a refusal with whatever status will do, and so will a job that
// aborts within its limit. Only a missing answer or a job that ends otherwise, or not in time,
// fails.
void randomBytesAs(HostileFixture& t, const char* format)
{
    const Answer answer = t.print(kTarget, t.randomFile("garbage", 20000), format);
    ASSERT_TRUE(answer.answered);
    if (answer.status == IPP_STATUS_OK) {
        EXPECT_EQ(t.waitForJob(kTarget, answer.jobId, 20).state, IPP_JSTATE_ABORTED);
    }
}

// The time limit matters as much as the message: 30000 x 30000 is 900 million pixels, and 656 x
// 2147483647 about 1.4 million million. The claim must be turned down without working through that
// many.
void claimedSize(HostileFixture& t, unsigned width, unsigned height)
{
    const auto start = Clock::now();
    t.expectRefusedJob(t.print(kTarget, t.claimedPage(width, height), "image/pwg-raster"),
                       "Page 1 was not printed: the page is larger than a card");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5) * kSlowdown);
}

// Half of the file leaves the start of the photo in place, so the format can be recognised while
// the picture ends early. The limit covers the request and the job's end.
void cutShortPhoto(HostileFixture& t, const std::string& photo, const char* format)
{
    const auto start = Clock::now();
    t.expectRefusedJob(t.print(kTarget, t.cutShort(photo, 0.5), format),
                       "The photo was not printed");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10) * kSlowdown);
}

// A standard attribute out of range is refused; a vendor value that is none
// of the choices gives way to the default, and the job says which.
void badValues(HostileFixture& t)
{
    // The card itself is good, so the attribute is the only thing wrong with the request.
    const Answer copies = t.print(kTarget, t.card, "image/pwg-raster", [](ipp_t* request) {
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 1000000);
    });
    EXPECT_NE(copies.status, IPP_STATUS_OK);
    const Answer sides = t.print(kTarget, t.card, "image/pwg-raster", [](ipp_t* request) {
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "sides", nullptr, "three-sided");
    });
    EXPECT_NE(sides.status, IPP_STATUS_OK);

    const std::string huge(32768, 'x');
    // Three wrong forms of one setting: an unknown keyword, a number instead of a keyword, and a
    // very long text. Each may be refused outright; if accepted, the job must complete and the log
    // must tell of the replaced value.
    for (const std::function<void(ipp_t*)>& vendor : std::vector<std::function<void(ipp_t*)>> {
             [](ipp_t* r) {
                 ippAddString(r, IPP_TAG_JOB, IPP_TAG_KEYWORD, "kelvo-ribbon", nullptr, "rainbow");
             },
             [](ipp_t* r) { ippAddInteger(r, IPP_TAG_JOB, IPP_TAG_INTEGER, "kelvo-ribbon", 7); },
             [&huge](ipp_t* r) {
                 ippAddString(r, IPP_TAG_JOB, IPP_TAG_TEXT, "kelvo-ribbon", nullptr, huge.c_str());
             }}) {
        Answer answer;
        for (int attempt = 0; attempt < 50; ++attempt) {
            // Each attempt builds the request anew, since sending uses it up; the callback
            // therefore has to be repeatable. Fifty attempts 200 ms apart allow about 10 seconds
            // of a busy printer.
            answer = t.print(kTarget, t.card, "image/pwg-raster", vendor);
            if (answer.status != IPP_STATUS_ERROR_BUSY)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (answer.status != IPP_STATUS_OK)
            continue; // refused outright
        const JobEnd end = t.waitForJob(kTarget, answer.jobId);
        EXPECT_EQ(end.state, IPP_JSTATE_COMPLETED) << end.message;
        EXPECT_NE(t.app.serverLog().find("is not a choice of the printer"), std::string::npos);
    }
}

// A request is read whole by the library; an attribute of 100,000 values
// costs the application well under a second.
void manyValues(HostileFixture& t)
{
#ifdef KELVO_SANITIZED
    GTEST_SKIP() << "the library reads such a request for tens of seconds under the sanitizers; "
                    "the normal build checks its cost";
#endif
    // Processor time is measured instead of elapsed time, so waiting and other programs on the
    // machine don't count against the limit.
    const double before = t.app.cpuSeconds();
    const Answer answer = t.print(kTarget, t.card, "image/pwg-raster", [](ipp_t* request) {
        // Each value is a valid number of copies by itself; only their count is wrong.
        std::vector<int> values(100000, 1);
        ippAddIntegers(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies",
                       static_cast<int>(values.size()), values.data());
    });
    // Checked separately because a missing answer also has a status other than OK and would
    // satisfy the next line alone.
    EXPECT_TRUE(answer.answered);
    EXPECT_NE(answer.status, IPP_STATUS_OK);
    EXPECT_LT(t.app.cpuSeconds() - before, 2.0);
}

// A local user who is not the administrator changes no default, neither over
// loopback nor through the application's own socket.
void unprivilegedDefaults(HostileFixture& t)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string socket = t.app.domainSocket();
    // The rights are dropped in a child process, since the test itself must stay root to go on.
    // The child reports its finding through its exit code.
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        IppClient client(t.app.port());
        ipp_t* request = client.request(IPP_OP_SET_PRINTER_ATTRIBUTES, kTarget);
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "kelvo-ribbon-default", nullptr,
                     "k-only");
        // Refused with HTTP 403, or with an IPP status.
        const Answer answer = answerOf(client.send(request, kTarget));
        if (answer.answered && answer.status == IPP_STATUS_OK)
            _exit(1);
        // access() judges by the real user id, which setuid() has changed as well because the
        // caller was root.
        const bool socketOpen = access(socket.c_str(), W_OK) == 0;
        // _exit() leaves without running exit handlers or destructors, so the child's copy of the
        // fixture does not clean up what the parent still uses.
        _exit(socketOpen ? 2 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "exit " << WEXITSTATUS(status) << " (1: changed over loopback, 2: socket writable)";
    // The child asked for k-only, so ymcko shows that the value did not change, whatever answer
    // the child received.
    EXPECT_EQ(t.printerAttribute(kTarget, "kelvo-ribbon-default"), "ymcko");
}

// Every client gets an answer within seconds: its job, or server-error-busy
// while the printer prints another raster job. Cards and photos go to both
// printers while a printer's default changes (the state is saved meanwhile).
void concurrentJobs(HostileFixture& t)
{
    constexpr int kClients = 50;
    const std::string photo = writeJpeg(t.work);
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed as long as the vector does not grow.
    std::vector<Answer> answers(kClients);
    std::vector<std::thread> clients;
    const auto start = Clock::now();
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&t, &answers, &photo, i] {
            const bool card = i % 2 == 0;
            // The remainders mix documents and printers: client 0 sends a card to the other
            // printer, 1 a photo to the target, 2 a card to the target, 3 a photo to the other. In
            // all, 17 clients use the other printer and 33 the target.
            answers[i] = t.print(i % 3 == 0 ? kOther : kTarget, card ? t.card : photo,
                                 card ? "image/pwg-raster" : "image/jpeg");
        });
    // Runs while the clients are sending, so the change of the default meets jobs in progress.
    const ProgramRun changed = t.app.command({"modify", "-d", kTarget, "-o", "kelvo-ribbon=ymcko"});
    // All threads are joined before the first fatal check; returning with a running thread would
    // end the whole test program. The answers are read only from here on.
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(changed.exitStatus, 0) << changed.output;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30) * kSlowdown);
    int accepted = 0;
    for (int i = 0; i < kClients; ++i) {
        const Answer& answer = answers[i];
        ASSERT_TRUE(answer.answered) << "client " << i;
        if (answer.status == IPP_STATUS_ERROR_BUSY)
            continue;
        ASSERT_EQ(answer.status, IPP_STATUS_OK) << ippErrorString(answer.status);
        ++accepted;
        // The printer is chosen by the same expression as when sending, because the job must be
        // looked up where it was accepted.
        EXPECT_EQ(t.waitForJob(i % 3 == 0 ? kOther : kTarget, answer.jobId, 120).state,
                  IPP_JSTATE_COMPLETED);
    }
    // Busy answers are allowed, but at least 25 of the 50 clients must get a job, so a printer
    // that turns nearly everyone away fails.
    EXPECT_GE(accepted, kClients / 2);
}

// A job cancelled while its cards are printed ends within seconds.
void cancelMidCard(HostileFixture& t)
{
    const std::string document = t.work.file("cards.pwg");
    ASSERT_TRUE(writePwgRaster(document, std::vector<RasterPage>(6, solidPage(40, 120, 200))));
    IppClient client(t.app.port());
    // Creating the job and sending its document are separate requests, so the job id is known
    // before any card prints. A single print request would give the id only in its answer.
    ipp_t* request = client.request(IPP_OP_CREATE_JOB, kTarget);
    const Answer created = answerOf(client.send(request, kTarget));
    ASSERT_EQ(created.status, IPP_STATUS_OK);
    std::thread sender([&t, &document, &created] {
        // The sender needs its own connection, since the other one carries the cancel request
        // while the document may still be on its way.
        IppClient sending(t.app.port());
        ipp_t* send = sending.request(IPP_OP_SEND_DOCUMENT, kTarget);
        ippAddInteger(send, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", created.jobId);
        ippAddString(send, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     "image/pwg-raster");
        // Marks the document as the job's last, so the job does not wait for more.
        ippAddBoolean(send, IPP_TAG_OPERATION, "last-document", 1);
        ippDelete(sending.send(send, kTarget, document));
    });
    // Gives the printer time to begin; six cards leave it work to do when the cancel request
    // arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ipp_t* cancel = client.request(IPP_OP_CANCEL_JOB, kTarget);
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", created.jobId);
    const auto start = Clock::now();
    const Answer cancelled = answerOf(client.send(cancel, kTarget));
    EXPECT_EQ(cancelled.status, IPP_STATUS_OK) << ippErrorString(cancelled.status);
    // This wait may last longer than the limit checked next, so a job that ends late shows its
    // state as well as the time it took.
    EXPECT_EQ(t.waitForJob(kTarget, created.jobId, 10).state, IPP_JSTATE_CANCELED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5) * kSlowdown);
    // The checks since the thread started are non-fatal, so this line is always reached and the
    // thread never outlives the variables it refers to.
    sender.join();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Requests, HostileRequestTest,
    ::testing::Values(
        HostileCase{"WebPages", webPages},
        HostileCase{"UnknownFormat", unknownFormat},
        HostileCase{"RandomPwg", [](HostileFixture& t) { randomBytesAs(t, "image/pwg-raster"); }},
        HostileCase{"RandomUrf", [](HostileFixture& t) { randomBytesAs(t, "image/urf"); }},
        HostileCase{"RandomJpeg", [](HostileFixture& t) { randomBytesAs(t, "image/jpeg"); }},
        HostileCase{"RandomPng", [](HostileFixture& t) { randomBytesAs(t, "image/png"); }},
        HostileCase{"PageOf2To31Lines", [](HostileFixture& t) { claimedSize(t, 656, 0x7fffffff); }},
        HostileCase{"PageOf30000Squared", [](HostileFixture& t) { claimedSize(t, 30000, 30000); }},
        HostileCase{"CutShortPng", [](HostileFixture& t) { cutShortPhoto(t, writePng(t.work), "image/png"); }},
        HostileCase{"CutShortJpeg", [](HostileFixture& t) { cutShortPhoto(t, writeJpeg(t.work), "image/jpeg"); }},
        HostileCase{"BadValues", badValues},
        HostileCase{"AttributeOf100000Values", manyValues},
        HostileCase{"UnprivilegedDefaults", unprivilegedDefaults},
        HostileCase{"FiftyConcurrentJobs", concurrentJobs},
        HostileCase{"CancelMidCard", cancelMidCard}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

int cardsOf(const std::string& stream)
{
    // The span copies nothing; it views the bytes of the stream as unsigned, as the decoder takes
    // them.
    const auto view =
        std::span(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    const auto decoded = kelvo::decode::decodeStream(view);
    // A stream that does not decode fails the test here, while the commands decoded so far are
    // still counted.
    EXPECT_TRUE(decoded.ok());
    return static_cast<int>(
        std::count_if(decoded.commands.begin(), decoded.commands.end(), [](const auto& command) {
            // Each printed card ends with one command that puts it out, so counting these counts
            // cards, not pages or copies asked for.
            return command.op == kelvo::decode::Op::OutCard;
        }));
}

// The document is a function rather than a path, because its file goes into the fixture's
// directory, which exists only once the test runs.
struct CopiesCase {
    const char* name;
    const char* format;
    std::function<std::string(HostileFixture&)> document;
};

void PrintTo(const CopiesCase& c, std::ostream* os) { *os << c.name; }

class AppCopiesTest : public HostileFixture, public ::testing::WithParamInterface<CopiesCase> {};

// Three copies of a one-card document are three cards, whatever its format.
TEST_P(AppCopiesTest, ThreeCopiesAreThreeCards)
{
    const Answer answer =
        print(kTarget, GetParam().document(*this), GetParam().format, [](ipp_t* request) {
            ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", 3);
        });
    ASSERT_EQ(answer.status, IPP_STATUS_OK) << ippErrorString(answer.status);
    const JobEnd end = waitForJob(kTarget, answer.jobId);
    ASSERT_EQ(end.state, IPP_JSTATE_COMPLETED) << end.message;
    // This is the first job of a fresh application, hence number 1. All three cards must be in its
    // one stream, which is read only after the job has completed.
    EXPECT_EQ(cardsOf(readFile(app.emulatorJob(1) + "/stream.prn")), 3);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Formats, AppCopiesTest,
    ::testing::Values(
        CopiesCase{"Pwg", "image/pwg-raster", [](HostileFixture& t) { return t.card; }},
        CopiesCase{"Jpeg", "image/jpeg", [](HostileFixture& t) { return writeJpeg(t.work); }},
        CopiesCase{"Png", "image/png", [](HostileFixture& t) { return writePng(t.work); }}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

using AppSameModelTest = HostileFixture;

// Printers of one model each report their card and print it, whichever was
// made first.
TEST_F(AppSameModelTest, EveryPrinterOfAModelReportsAndPrintsItsCard)
{
    ASSERT_TRUE(app.addPrinter("third", "kelvo_k210c", "kelvo-emu://ready"));
    // The reports of all three printers are checked before one of them prints, so they can't
    // depend on a job having run.
    for (const char* printer : {kTarget, kOther, "third"}) {
        EXPECT_EQ(printerAttribute(printer, "media-supported"), "om_card_55.55x86.03mm") << printer;
        EXPECT_EQ(printerAttribute(printer, "media-default"), "om_card_55.55x86.03mm") << printer;
    }
    for (const char* printer : {kTarget, kOther, "third"})
        expectGoodCardPrints(printer);
}

// A printer's defaults page names the model's settings and their choices as
// its PPD does.
TEST_F(AppSameModelTest, TheDefaultsPageNamesTheSettingsAsThePpdDoes)
{
    const std::string html = webPage(std::string("/") + kTarget + "/printing");
    for (const char* text : {"<th>Ribbon:</th>", ">YMCKO</option>", "<th>Colour management:</th>",
                             "<th>Black panel resolution:</th>", ">300 x 600 dpi</option>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // The setting's internal name must not appear as a label in place of the readable one.
    EXPECT_EQ(html.find("kelvo-ribbon:"), std::string::npos);
}

// SIGTERM ends the application within seconds, even while a job prints.
TEST_F(AppSameModelTest, SigtermEndsTheApplicationDuringAJob)
{
    const std::string document = work.file("cards.pwg");
    ASSERT_TRUE(writePwgRaster(document, std::vector<RasterPage>(3, solidPage(40, 120, 200))));
    // The answer is ignored on purpose, as the application may end before it can give one.
    std::thread sender([this, &document] { print(kTarget, document, "image/pwg-raster"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(app.terminate(10 * kSlowdown));
    // Joined only after the application was told to end: the request may be held open until then.
    // The thread uses the local document path, so it must finish before the test returns.
    sender.join();
}

using AppOnePrinterTest = HostileFixture;

// Jobs that arrive together on one printer print one after the other: every
// accepted job completes, and the printer received exactly their cards, each
// whole. (The library may start a raster job on a printer whose device a
// photo's job is starting to use.)
TEST_F(AppOnePrinterTest, JobsArrivingTogetherPrintInTurn)
{
    constexpr int kClients = 10;
    const std::string photo = writeJpeg(work);
    std::vector<Answer> answers(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([this, &answers, &photo, i] {
            // Even clients send a card and odd ones a photo, five of each, so both kinds of job
            // compete for one device.
            answers[i] = i % 2 == 0 ? print(kTarget, card, "image/pwg-raster")
                                    : print(kTarget, photo, "image/jpeg");
        });
    for (std::thread& client : clients)
        client.join();
    int accepted = 0;
    for (const Answer& answer : answers) {
        ASSERT_TRUE(answer.answered) << app.serverLog();
        if (answer.status == IPP_STATUS_ERROR_BUSY)
            continue;
        ASSERT_EQ(answer.status, IPP_STATUS_OK) << ippErrorString(answer.status);
        ++accepted;
        // Waiting for each accepted job here also means that the streams read below are finished.
        EXPECT_EQ(waitForJob(kTarget, answer.jobId).state, IPP_JSTATE_COMPLETED);
    }
    int cards = 0;
    // The jobs are numbered from 1 without knowing how many there are; the first number without a
    // stream file ends the count.
    for (int n = 1; access((app.emulatorJob(n) + "/stream.prn").c_str(), F_OK) == 0; ++n)
        cards += cardsOf(readFile(app.emulatorJob(n) + "/stream.prn"));
    // Each document holds one card, so the numbers must match: with two of ten clients turned away
    // as busy, exactly eight cards. Fewer means a lost card, more a repeated one.
    EXPECT_EQ(cards, accepted);
}

} // namespace
