#pragma once
// A field's label, set over the field as a caption. Unlike a placeholder it stays while the
// field holds text (a prefilled name, a half-typed number), and it names the field for
// screen readers (the field is its buddy).

class QString;
class QWidget;
class Text;

/// english is shown translated, like any Text; setTranslate(false) keeps it as it stands.
Text *fieldCaption(const QString &english, QWidget *field, QWidget *parent);
