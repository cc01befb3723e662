# A package, so that its conftest is imported under a name of its own and never stands in for the conftest that
# another test folder imports helpers from.
