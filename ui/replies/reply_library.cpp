/*
 * Runs the reply sheet: opening it starts two independent requests, one for saved replies and
 * templates and one for suggestions, and the rows are read through search filters laid over two
 * list models. Opening and closing raise a shared counter; a request carries the value it started
 * with and drops its answer when the two differ. Reloading leaves the counter alone because the
 * sheet is still the same one. At most one template composer exists at a time, and it goes when it
 * has sent, is dismissed or the sheet closes.
 */
#include "replies/reply_library.h"

#include "api_client.h"
#include "chat_store.h"
#include "replies/template_composer.h"
#include "task.h"

ReplyLibrary::ReplyLibrary(QObject *parent)
    : QObject(parent), savedList(new SavedReplyModel(this)), templateList(new TemplateListModel(this)),
      savedFilter(new ReplySearchFilter(this)), templateFilter(new ReplySearchFilter(this))
{
    savedFilter->setSourceModel(savedList);
    templateFilter->setSourceModel(templateList);
}

ReplyLibrary::~ReplyLibrary() = default;

void ReplyLibrary::setStore(ChatStore *s)
{
    if (store == s)
        return;
    store = s;
    emit storeChanged();
}

void ReplyLibrary::setQuery(const QString &text)
{
    if (text == query)
        return;
    query = text;
    // The typed text is kept as it is for the search field, while the filters get the normalised
    // form: " Hi " stays on screen and "hi" is searched.
    const QString q = replyRules::effectiveQuery(text);
    savedFilter->setQuery(q);
    templateFilter->setQuery(q);
    emit changed();
}

void ReplyLibrary::open()
{
    // Must come before `opening` is read below: it raises the counter, so the new requests carry
    // the new value and those of an earlier opening no longer match.
    close();
    shown = true;
    loading = true;
    suggesting = true;
    emit changed();
    const int current = opening;
    fireAndForget(_load(current), "reply library load");
    fireAndForget(_suggest(current), "reply suggestions");
}

void ReplyLibrary::close()
{
    ++opening;
    closeComposer();
    shown = false;
    query.clear();
    errorText.clear();
    suggestions.clear();
    savedFilter->setQuery(QString());
    templateFilter->setQuery(QString());
    savedList->setReplies({});
    templateList->setTemplates({});
    emit changed();
}

void ReplyLibrary::reload()
{
    if (!shown)
        return;
    loading = true;
    errorText.clear();
    emit changed();
    fireAndForget(_load(opening), "reply library load");
}

void ReplyLibrary::suggestAgain()
{
    if (!shown)
        return;
    suggesting = true;
    emit changed();
    fireAndForget(_suggest(opening), "reply suggestions");
}

QCoro::Task<void> ReplyLibrary::_load(int mine)
{
    // The library can be destroyed during a wait, so this guard is tested before a member is
    // touched again.
    QPointer self(this);
    QList<CannedResponse> replies;
    QList<MessageTemplate> approved;
    bool failed = !store;
    if (store) {
        ApiClient *api = store->api();
        try {
            replies = co_await api->cannedResponses();
            if (self && mine == opening)
                approved = co_await api->templates();
        } catch (const std::exception &) {
            // A refusal, a lost connection and an expired sign-in all read as one failure here.
            failed = true;
        }
    }
    if (!self || mine != opening)
        co_return;
    // Both lists change together: if the templates fail after the replies arrived, neither model
    // is touched and rows from an earlier load remain.
    if (failed) {
        errorText = QStringLiteral("Could not load your replies");
    } else {
        savedList->setReplies(std::move(replies));
        templateList->setTemplates(std::move(approved));
    }
    loading = false;
    emit changed();
}

QCoro::Task<void> ReplyLibrary::_suggest(int mine)
{
    QPointer self(this);
    const QString id = store ? store->openIdText() : QString();
    if (id.isEmpty()) {
        suggesting = false;
        emit changed();
        co_return;
    }
    std::optional<QStringList> answer;
    try {
        answer = co_await store->api()->smartReplies(id);
    } catch (const std::exception &) {
        // The earlier suggestions stay.
    }
    if (!self || mine != opening)
        co_return;
    // An answer with no entries clears the suggestions, unlike a failed request.
    if (answer)
        suggestions = *answer;
    suggesting = false;
    emit changed();
}

QString ReplyLibrary::savedContent(int row) const
{
    // `row` counts the filtered rows, so it has to be mapped before it can index the full list.
    const int source = savedFilter->sourceRow(row);
    return source < 0 ? QString() : savedList->at(source).content;
}

void ReplyLibrary::composeTemplate(int row)
{
    const int source = templateFilter->sourceRow(row);
    if (source < 0 || !shown)
        return;
    closeComposer();
    composer = new TemplateComposer(templateList->at(source), store, this);
    connect(composer, &TemplateComposer::sent, this, [this] {
        closeComposer();
        emit templateSent();
    });
    emit composerChanged();
}

void ReplyLibrary::closeComposer()
{
    if (!composer)
        return;
    // The pointer is cleared before composerChanged, so listeners read null. Deletion is deferred
    // because this can run inside the composer's own `sent` signal, where deleting the sender at
    // once would destroy it in mid-call.
    TemplateComposer *gone = composer;
    composer = nullptr;
    gone->deleteLater();
    emit composerChanged();
}
