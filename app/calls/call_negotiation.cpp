/*
 * Coroutines for the local half of a negotiation. describeLocally creates an offer or an answer
 * and applies it as the local description. It reports Done with that description, Failed with a
 * message, or Gone (the default Described) if still() turns false after an await. addQueued feeds
 * candidates in order and stops once the call or connection is gone.
 */
#include "calls/call_negotiation.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNegotiation, "palvo.calls.negotiation")

using namespace palvo::rtc;

namespace call_negotiation {

QCoro::Task<Described> describeLocally(QPointer<PeerConnection> pc, bool offer, Still still)
{
    const char *kind = offer ? "offer" : "answer";
    const auto failed = [kind](const char *step, const QString &error) {
        return Described{
            Described::Outcome::Failed,
            {},
            QStringLiteral("could not %1 the %2: %3").arg(QLatin1String(step), QLatin1String(kind), error)};
    };
    if (!pc)
        co_return failed("create", QStringLiteral("no connection"));
    Result<SessionDescription> made;
    if (offer)
        made = co_await pc->createOffer();
    else
        made = co_await pc->createAnswer();
    // Checked before pc, so a call that ended while waiting yields Gone, not Failed.
    if (!still())
        co_return Described{};
    if (!pc)
        co_return failed("create", QStringLiteral("connection closed"));
    if (!made.ok())
        co_return failed("create", made.error);
    const Status set = co_await pc->setLocalDescription(*made.value);
    if (!still())
        co_return Described{};
    if (!set)
        co_return failed("apply", set.error);
    co_return Described{Described::Outcome::Done, *made.value, {}};
}

QCoro::Task<> addQueued(QPointer<PeerConnection> pc, QList<IceCandidate> queued, Still still)
{
    for (const IceCandidate &candidate : std::as_const(queued)) {
        if (!still() || !pc)
            co_return;
        const Status added = co_await pc->addCandidate(candidate);
        // A refused candidate is only logged; the remaining ones are still added.
        if (!added)
            qCDebug(lcNegotiation) << "skipped a queued candidate:" << added.error;
    }
}

} // namespace call_negotiation
