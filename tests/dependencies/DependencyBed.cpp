/*
 * Builds real test services from a graph of one-letter names and lets tests start, check and name
 * them by those letters. The constructor creates the services, then sets their dependencies; a
 * failure in either step clears the flag that valid() returns, which tests check before going on.
 * Later calls look letters up in the same map.
 */
#include "DependencyBed.h"

ServiceGraph::ServiceGraph(const Graph& graph, const std::map<std::string, std::string>& args)
{
    auto add = [&](const std::string& letter) {
        // Entries with "+" are groups and get no service. A letter met before is skipped, so a D
        // required by both B and C is created once.
        if (letter.empty() || letter[0] == '+' || m_Services.count(letter))
            return;
        auto found = args.find(letter);
        auto service = std::make_unique<testbed::TestService>(found == args.end() ? "" : found->second,
                                                              ("dep" + letter).c_str());
        m_bValid = m_bValid && service->valid();
        m_Services[letter] = std::move(service);
    };
    for (const Requires& r : graph) {
        add(r.service);
        for (const char* d : r.dependsOn)
            add(d);
    }
    // A second pass, because a dependency is set by its full service name, and that is known only
    // once the service exists.
    for (const Requires& r : graph) {
        std::vector<std::string> names;
        for (const char* d : r.dependsOn)
            names.push_back(d[0] == '+' ? std::string(d) : Name(d));
        DWORD error = testbed::SetDependencies(Name(r.service), names);
        EXPECT_EQ(error, 0u) << r.service;
        m_bValid = m_bValid && error == 0;
    }
}

testbed::TestService& ServiceGraph::operator[](const std::string& letter)
{
    // A letter outside the graph is a mistyped test: the throw fails it.
    return *m_Services.at(letter);
}

void ServiceGraph::StartAll(const std::string& letters)
{
    for (char c : letters) {
        testbed::TestService& service = (*this)[std::string(1, c)];
        EXPECT_TRUE(service.Start()) << c;
        EXPECT_TRUE(service.WaitForState(SERVICE_RUNNING)) << c;
    }
}

void ServiceGraph::ExpectAll(const std::string& letters, DWORD state)
{
    for (char c : letters)
        EXPECT_EQ((*this)[std::string(1, c)].State(), state) << c;
}

std::string ServiceGraph::LettersOf(const std::vector<std::string>& names) const
{
    std::string text;
    for (const std::string& name : names) {
        std::string letter = name;
        for (const auto& [key, service] : m_Services)
            if (service->Name() == name)
                letter = key;
        text += (text.empty() ? "" : ",") + letter;
    }
    return text;
}
