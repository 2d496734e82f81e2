program Sets;
{ Enumerations, subranges and sets. }
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TWorkDay = Mon..Fri;
  TDays = set of TDay;
  TDigit = 0..9;
  TChars = set of Char;

var
  D: TDay;
  W: TWorkDay;
  Days, Weekend: TDays;
  Dig: TDigit;
  Vowels: TChars;
  S: String;
  I, N: Integer;

begin
  Weekend := [Sat, Sun];
  Days := [Mon..Wed] + Weekend;
  for D := Low(TDay) to High(TDay) do
    if D in Days then Write(Ord(D), ' ');
  WriteLn;
  Days := Days - [Tue];
  WriteLn(Tue in Days, ' ', Mon in Days, ' ', Days * Weekend = Weekend);
  Include(Days, Thu);
  Exclude(Days, Mon);
  N := 0;
  for D := Mon to Sun do
    if D in Days then Inc(N);
  WriteLn('count: ', N);
  WriteLn([Mon, Tue] <= [Mon, Tue, Wed], ' ', [Mon] >= [Tue], ' ', [] = Days - Days);
  W := Wed;
  WriteLn(Ord(W), ' ', Ord(Succ(W)), ' ', Ord(Pred(W)), ' ', Ord(High(TWorkDay)));
  D := Succ(Sat);
  WriteLn(D = Sun);
  Dig := 7;
  WriteLn(Dig + 1, ' ', High(TDigit), ' ', Low(TDigit));
  Vowels := ['a', 'e', 'i', 'o', 'u'];
  S := 'programming in pascal';
  N := 0;
  for I := 1 to Length(S) do
    if S[I] in Vowels then Inc(N);
  WriteLn('vowels: ', N);
  WriteLn(Ord(Low(Boolean)), ' ', Ord(High(Char)), ' ', High(Byte), ' ', Low(ShortInt));
  WriteLn(High(Integer), ' ', Low(Integer), ' ', High(Word));
end.
