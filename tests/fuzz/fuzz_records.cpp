// libFuzzer harness for the readers of server answers: the first byte picks the reader,
// the rest is the body. Each reader must take any body without a crash or undefined
// behaviour, and a list reader keeps only elements with their key.
#include "core/json_body.h"
#include "home/chat_list_logic.h"
#include "home/starred_logic.h"
#include "signin/link_logic.h"
#include "signin/login_logic.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// Every value of a JSON document, depth first, through the field readers.
void readAll(const QJsonValue &value, int depth = 0)
{
    json_body::idText(value);
    json_body::wholeNumber(value);
    if (depth > 32)
        return;
    if (value.isArray()) {
        for (const auto &item : value.toArray())
            readAll(item, depth + 1);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        starred::titleOf(object, QStringLiteral("919800000001"));
        starred::previewOf(object);
        starred::dateOf(object);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            readAll(it.value(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 5) {
    case 0:
        if (const auto chats = chat_list::parseChats(body)) {
            for (const auto &chat : *chats) {
                if (chat.phone.isEmpty())
                    __builtin_trap();
            }
            chat_list::allItems(*chats, {});
        }
        break;
    case 1:
        if (const auto groups = chat_list::parseGroups(body)) {
            for (const auto &group : *groups) {
                if (group.id.isEmpty())
                    __builtin_trap();
            }
            chat_list::allItems({}, *groups);
        }
        break;
    case 2:
        link_logic::parseLinkRequest(body);
        link_logic::pollOutcome(200, link_logic::parseLinkStatus(body));
        break;
    case 3:
        login_page::parseOtpRequest(body);
        login_page::parseLogin(body);
        login_page::errorText(body, QStringLiteral("fallback"));
        break;
    case 4:
        if (const auto object = json_body::objectOf(body))
            readAll(*object);
        else
            readAll(QJsonDocument::fromJson(body).array());
        break;
    }
    return 0;
}
