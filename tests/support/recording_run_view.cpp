#include "support/recording_run_view.h"

#include <algorithm>
#include <utility>

void RecordingRunView::setCategoryItem(int item) {
    scriptCategoryItems({item});
}

void RecordingRunView::setDataNumberItem(int item) {
    scriptDataNumberItems({item});
}

void RecordingRunView::scriptCategoryItems(std::vector<int> items) {
    std::lock_guard lock(m_mutex);
    m_categoryItems = std::move(items);
    m_nextCategory = 0;
}

void RecordingRunView::scriptDataNumberItems(std::vector<int> items) {
    std::lock_guard lock(m_mutex);
    m_dataNumberItems = std::move(items);
    m_nextDataNumber = 0;
}

void RecordingRunView::setFolder(std::string folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

void RecordingRunView::setPumpHook(std::function<void(int)> hook) {
    std::lock_guard lock(m_mutex);
    m_pumpHook = std::move(hook);
}

void RecordingRunView::stopAtPump(int pumpNumber) {
    std::lock_guard lock(m_mutex);
    m_stopAtPump = pumpNumber;
}

void RecordingRunView::setRecordCalls(bool recordCalls) {
    std::lock_guard lock(m_mutex);
    m_recordCalls = recordCalls;
}

std::vector<std::string> RecordingRunView::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> RecordingRunView::callsNamed(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> arguments;
    for (const std::string& call : m_calls) {
        if (!call.starts_with(name) || call.size() <= name.size() || call[name.size()] != '(') continue;
        const std::string_view rest = std::string_view(call).substr(name.size());
        if (rest.starts_with("()=")) {
            arguments.emplace_back(rest.substr(3));
        } else {
            arguments.emplace_back(rest.substr(1, rest.size() - 2));
        }
    }
    return arguments;
}

std::vector<std::string> RecordingRunView::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::string RecordingRunView::startCaption() const {
    std::lock_guard lock(m_mutex);
    return m_startCaption;
}

bool RecordingRunView::runningDisplay() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::string RecordingRunView::countLabel() const {
    std::lock_guard lock(m_mutex);
    return m_countLabel;
}

std::string RecordingRunView::percentLabel() const {
    std::lock_guard lock(m_mutex);
    return m_percentLabel;
}

std::string RecordingRunView::outputPath() const {
    std::lock_guard lock(m_mutex);
    return m_outputPath;
}

int RecordingRunView::position() const {
    std::lock_guard lock(m_mutex);
    return m_position;
}

int RecordingRunView::pumpCount() const {
    std::lock_guard lock(m_mutex);
    return m_pumps;
}

void RecordingRunView::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void RecordingRunView::setStartCaption(const std::string& caption) {
    std::lock_guard lock(m_mutex);
    m_startCaption = caption;
    record("setStartCaption(" + caption + ")");
}

void RecordingRunView::setRunningDisplay(bool running) {
    std::lock_guard lock(m_mutex);
    m_running = running;
    record(running ? "setRunningDisplay(1)" : "setRunningDisplay(0)");
}

void RecordingRunView::setProgressPosition(int position) {
    std::lock_guard lock(m_mutex);
    m_position = position;
    record("setProgressPosition(" + std::to_string(position) + ")");
}

int RecordingRunView::progressPosition() {
    std::lock_guard lock(m_mutex);
    record("progressPosition()=" + std::to_string(m_position));
    return m_position;
}

void RecordingRunView::setCountLabel(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_countLabel = text;
    record("setCountLabel(" + text + ")");
}

void RecordingRunView::setPercentLabel(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_percentLabel = text;
    record("setPercentLabel(" + text + ")");
}

void RecordingRunView::showMessage(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_messages.push_back(text);
    record("showMessage(" + text + ")");
}

void RecordingRunView::pump() {
    std::function<void(int)> hook;
    int number = 0;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_pumps;
        record("pump()");
        if (number == m_stopAtPump) stop = true;
        hook = m_pumpHook;
    }
    if (hook) hook(number);
}

int RecordingRunView::categoryItem() {
    std::lock_guard lock(m_mutex);
    const int item = nextAnswer(m_categoryItems, m_nextCategory);
    record("categoryItem()=" + std::to_string(item));
    return item;
}

int RecordingRunView::dataNumberItem() {
    std::lock_guard lock(m_mutex);
    const int item = nextAnswer(m_dataNumberItems, m_nextDataNumber);
    record("dataNumberItem()=" + std::to_string(item));
    return item;
}

void RecordingRunView::ensureRowVisible(int row) {
    std::lock_guard lock(m_mutex);
    record("ensureRowVisible(" + std::to_string(row) + ")");
}

void RecordingRunView::refreshList() {
    std::lock_guard lock(m_mutex);
    record("refreshList()");
}

std::string RecordingRunView::chooseFolder() {
    std::lock_guard lock(m_mutex);
    record("chooseFolder()=" + m_folder);
    return m_folder;
}

void RecordingRunView::setOutputPath(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_outputPath = path;
    record("setOutputPath(" + path + ")");
}

void RecordingRunView::record(std::string call) {
    if (m_recordCalls) m_calls.push_back(std::move(call));
}

int RecordingRunView::nextAnswer(std::vector<int>& script, size_t& next) {
    if (script.empty()) return 0;
    const int answer = script[std::min(next, script.size() - 1)];
    if (next < script.size()) ++next;
    return answer;
}
