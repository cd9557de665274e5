/*
 * Console and command-line helpers for the program's entry. OpenDebugConsole creates a console,
 * reopens stdout and stderr on its device and resynchronises the C++ and engine streams.
 * CommandLineArgsUtf8 takes the saved arguments, skips the program path and passes each through
 * WideToUtf8, which checks the text as UTF-8 and caps it in UTF-16 units.
 */
#include "utils.h"

#include "engine/desktop_engine.h"
#include "plat/system.h"

#include <QString>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace {
constexpr qsizetype kMaxArgumentUnits = 32767;
}

void OpenDebugConsole()
{
    // Without a new console, the streams are left as they are.
    if (!plat::consoleProbes().allocConsole())
        return;
    const QByteArray device = plat::consoleDeviceName().toLocal8Bit();
    if (!std::freopen(device.constData(), "w", stdout))
        dup2(fileno(stdout), 1);
    if (!std::freopen(device.constData(), "w", stderr))
        dup2(fileno(stdout), 2);
    std::ios::sync_with_stdio();
    DesktopResyncOutputStreams();
}

std::vector<std::string> CommandLineArgsUtf8()
{
    const QList<QByteArray> args = plat::commandLineArguments();
    std::vector<std::string> result;
    // Starts at 1: entry 0 is the program path.
    for (qsizetype i = 1; i < args.size(); ++i)
        result.push_back(WideToUtf8(args.at(i).constData()));
    return result;
}

std::string WideToUtf8(const char *text)
{
    if (!text)
        return {};
    const auto length = static_cast<qsizetype>(std::strlen(text));
    if (length == 0)
        return {};
    // Stateless, so each argument is decoded on its own; any invalid sequence gives "".
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString wide = decoder.decode(QByteArrayView(text, length));
    if (decoder.hasError())
        return {};
    // A 40000-character ASCII argument keeps its first 32767 units; if the last kept unit is a
    // high surrogate, the result is "".
    if (wide.size() > kMaxArgumentUnits) {
        wide.truncate(kMaxArgumentUnits);
        // A lone high surrogate is not convertible: the whole argument becomes "".
        if (wide.back().isHighSurrogate())
            return {};
    }
    const QByteArray utf8 = wide.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}
