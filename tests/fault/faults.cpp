// The test side of the fault hook: rules of which call fails with which
// errno, and a count of the calls made.
#include "fault/faults.h"

#include <errno.h>
#include <stdlib.h>

#include <vector>

namespace {

// With from clear, a rule matches call n alone; with from set, it matches n and every later call,
// so {5, true, ENOSPC} hits calls 5, 6, 7 and on.
struct FaultRule {
    int n;
    bool from;
    int errnoValue;
};

std::vector<FaultRule> faultRules[hostfs::OP_COUNT];
int faultCalls[hostfs::OP_COUNT];
long long freeSpaceOverride = -1;

// Indexed by Operation, so the order must follow that enum; parseFaults matches rule text against
// the same table.
const char *const operationNames[hostfs::OP_COUNT] = {
    "open", "read", "write", "close", "rename", "delete", "attributes", "time",
};

const struct {
    const char *name;
    int value;
} errnoNames[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EROFS", EROFS},
    {"EDQUOT", EDQUOT}, {"EPERM", EPERM}, {"ENOENT", ENOENT}, {"EEXIST", EEXIST},
};

}  // namespace

namespace hostfs {

bool faultHit(Operation op)
{
    // Every call counts, failed or not, and the count goes up before the comparison, so the first
    // call after a reset is number 1.
    int n = ++faultCalls[op];
    // Rules are tried in the order they were added and the first match decides the errno: after
    // "write:3:EIO,write:1+:ENOSPC", write 3 gets EIO and the other writes ENOSPC.
    for (const FaultRule &rule : faultRules[op])
        if (rule.from ? n >= rule.n : n == rule.n) {
            errno = rule.errnoValue;
            return true;
        }
    return false;
}

long long faultFreeSpace()
{
    return freeSpaceOverride;
}

void resetFaults()
{
    for (int op = 0; op < OP_COUNT; op++) {
        faultRules[op].clear();
        faultCalls[op] = 0;
    }
    freeSpaceOverride = -1;
}

const char *operationName(Operation operation)
{
    return operation >= 0 && operation < OP_COUNT ? operationNames[operation] : "?";
}

void failCall(Operation operation, int n, int errnoValue)
{
    if (operation >= 0 && operation < OP_COUNT)
        faultRules[operation].push_back(FaultRule{n, false, errnoValue});
}

void failFrom(Operation operation, int n, int errnoValue)
{
    if (operation >= 0 && operation < OP_COUNT)
        faultRules[operation].push_back(FaultRule{n, true, errnoValue});
}

int callCount(Operation operation)
{
    return operation >= 0 && operation < OP_COUNT ? faultCalls[operation] : 0;
}

void setFreeSpace(long long bytes)
{
    freeSpaceOverride = bytes;
}

// Each rule is applied as soon as it is read, on top of those already set, so a bad item leaves
// the ones before it in force. Call resetFaults first for a fresh start.
bool parseFaults(const std::string &rules, std::string &error)
{
    size_t at = 0;
    // After the last item, at is one past the size, which ends the loop. An empty string or a
    // trailing comma gives one empty item at the end and still succeeds.
    while (at <= rules.size()) {
        size_t end = rules.find(',', at);
        if (end == std::string::npos) end = rules.size();
        std::string item = rules.substr(at, end - at);
        at = end + 1;
        if (item.empty()) {
            if (end == rules.size()) break;
            continue;
        }
        // A missing first colon leaves c2 at npos too, so one test catches both cases.
        size_t c1 = item.find(':'), c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
        if (c2 == std::string::npos) {
            error = "'" + item + "' is not operation:n:errno";
            return false;
        }
        std::string opName = item.substr(0, c1), count = item.substr(c1 + 1, c2 - c1 - 1),
                    err = item.substr(c2 + 1);
        int op = -1;
        for (int i = 0; i < OP_COUNT; i++)
            if (opName == operationNames[i]) op = i;
        if (opName == "attr") op = OP_ATTRIBUTES;
        bool from = !count.empty() && count.back() == '+';
        if (from) count.pop_back();
        char *stop = nullptr;
        // An empty count, also what a lone "+" becomes, leaves stop null, which the check below
        // must test before reading *stop.
        long n = count.empty() ? 0 : strtol(count.c_str(), &stop, 10);
        int value = 0;
        for (const auto &e : errnoNames)
            if (err == e.name) value = e.value;
        // A number is tried only when no name matched: "28" is taken as it is, while "0", "4096"
        // and "28x" leave value 0 and are refused.
        if (!value && !err.empty()) {
            char *estop = nullptr;
            long v = strtol(err.c_str(), &estop, 10);
            if (*estop == 0 && v > 0 && v < 4096) value = (int)v;
        }
        if (op < 0) {
            error = "unknown operation '" + opName + "' in '" + item + "'";
            return false;
        }
        // The upper limit keeps n within int for the casts below.
        if (!stop || *stop != 0 || n < 1 || n > 1000000000) {
            error = "bad call number '" + count + "' in '" + item + "'";
            return false;
        }
        if (!value) {
            error = "bad errno '" + err + "' in '" + item + "'";
            return false;
        }
        if (from)
            failFrom((Operation)op, (int)n, value);
        else
            failCall((Operation)op, (int)n, value);
    }
    return true;
}

}  // namespace hostfs
