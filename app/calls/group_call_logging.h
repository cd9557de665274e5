#pragma once
// The group call service's logging category, shared by its files (group_call_*.cpp).

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcGroupCall)
