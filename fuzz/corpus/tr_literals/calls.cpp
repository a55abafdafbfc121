// Tr and TrKey calls mixed with split literals, escaped quotes and comments.
const char* const kA = TrKey("確認");
f(Tr("一行目\r\n"
  // x
  "二行目 %s"), '"', "Tr(\"no\")");
/* Tr("c") */ g(Tr(kA));
