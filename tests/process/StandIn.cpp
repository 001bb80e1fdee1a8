// A stand-in program for the tests of RunAndWait and of the things that start
// programs, built for every platform the tests run on (no shell needed).
// Each argument is one command, carried out in order; a command's value
// follows its colon and may hold anything, blanks and quotes included:
//   args           every following argument as "[argument]" lines (UTF-8)
//   out:TEXT       TEXT and a line break on standard output (err: standard error)
//   line:TEXT      TEXT, CR and LF on standard output, as a Windows program's
//                  runtime writes a line in text mode
//   fill-out:N     N bytes "o" on standard output (fill-err: N bytes "e" on error)
//   env:NAME       "[value]" of the variable, or "[unset]"
//   cmdline        the command line as this process received it
//   stdin          copies standard input to standard output
//   record:PATH    from here on, standard output's text goes into the file PATH
//   hold:PATH      opens PATH for reading and writing (as a database engine
//                  would, others may share it) and keeps it open to the end
//   touch:PATH     creates the file PATH (empty)
//   pid:PATH       writes this process's id into the file PATH (whole: the
//                  file appears with its text)
//   wait-for:PATH  waits until the file PATH exists (at most a minute)
//   sleep:MS       sleeps MS milliseconds
//   handle:H       "[open]" when H (a descriptor or handle number of the
//                  parent) is valid in this process, else "[closed]"
//   exit:N         ends with exit code N at once
//   crash          ends as a crash ends it (Windows: an access violation's
//                  status; POSIX: SIGKILL)
// Without an exit command it ends with exit code 0.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using Path = std::filesystem::path;

#ifdef _WIN32
std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}
using Argument = std::wstring;
Path toPath(const Argument& value) { return Path(value); }
#else
std::string utf8(const std::string& text) { return text; }
using Argument = std::string;
Path toPath(const Argument& value) { return Path(value); }
#endif

std::ostream* out = &std::cout;
std::unique_ptr<std::ofstream> recorded;
std::vector<std::unique_ptr<std::fstream>> held;

std::string readAll(std::istream& stream)
{
    std::string bytes;
    char buffer[4096];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0)
        bytes.append(buffer, size_t(stream.gcount()));
    return bytes;
}

void write(std::ostream& stream, const std::string& bytes)
{
    stream << bytes;
    stream.flush();
}

std::string environmentValue(const Argument& name)
{
#ifdef _WIN32
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? "[unset]" : "[]";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name.c_str(), value.data(), size));
    return '[' + utf8(value) + ']';
#else
    const char* value = std::getenv(name.c_str());
    return value ? '[' + std::string(value) + ']' : std::string("[unset]");
#endif
}

std::string commandLine()
{
#ifdef _WIN32
    return utf8(GetCommandLineW());
#else
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    return readAll(file);
#endif
}

bool handleIsOpen(const std::string& number)
{
    const long long value = std::stoll(number, nullptr, 0);
#ifdef _WIN32
    DWORD flags = 0;
    return GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)), &flags) != 0;
#else
    return ::fcntl(int(value), F_GETFD) != -1;
#endif
}

unsigned long processId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

[[noreturn]] void crash()
{
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 0xC0000005); // STATUS_ACCESS_VIOLATION
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

int run(const std::vector<Argument>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const Argument& argument = arguments[i];
        const size_t colon = argument.find(':');
        const std::string command = utf8(argument.substr(0, colon));
        const Argument value = colon == Argument::npos ? Argument() : argument.substr(colon + 1);
        if (command == "args") {
            for (size_t j = i + 1; j < arguments.size(); ++j)
                write(*out, '[' + utf8(arguments[j]) + "]\n");
            break;
        }
        if (command == "out" || command == "err")
            write(command == "out" ? *out : std::cerr, utf8(value) + '\n');
        else if (command == "line")
            write(*out, utf8(value) + "\r\n");
        else if (command == "fill-out" || command == "fill-err")
            write(command == "fill-out" ? *out : std::cerr,
                  std::string(size_t(std::stoll(utf8(value))), command == "fill-out" ? 'o' : 'e'));
        else if (command == "env")
            write(*out, environmentValue(value));
        else if (command == "cmdline")
            write(*out, commandLine());
        else if (command == "stdin")
            write(*out, readAll(std::cin));
        else if (command == "record") {
            recorded = std::make_unique<std::ofstream>(toPath(value), std::ios::binary);
            out = recorded.get();
        } else if (command == "hold")
            held.push_back(
                std::make_unique<std::fstream>(toPath(value), std::ios::in | std::ios::out | std::ios::binary));
        else if (command == "touch")
            std::ofstream(toPath(value), std::ios::binary).flush();
        else if (command == "pid") {
            Path beside = toPath(value);
            beside += ".part";
            std::ofstream(beside, std::ios::binary) << processId();
            std::filesystem::rename(beside, toPath(value));
        } else if (command == "wait-for") {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!std::filesystem::exists(toPath(value)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (command == "sleep")
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(utf8(value))));
        else if (command == "handle")
            write(*out, handleIsOpen(utf8(value)) ? "[open]" : "[closed]");
        else if (command == "exit")
            return std::stoi(utf8(value));
        else if (command == "crash")
            crash();
        else {
            std::cerr << "stand-in: unknown command " << command << '\n';
            return 125;
        }
    }
    return 0;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    // Bytes go out as written, without CR before each LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#else
int main(int argc, char** argv)
{
#endif
    std::vector<Argument> arguments(argv + 1, argv + argc);
    const int code = run(arguments);
    std::cout.flush();
    if (recorded)
        recorded->close();
    std::exit(code);
}
