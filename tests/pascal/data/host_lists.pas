program HostLists;
{ A host string list: constructor, methods, the default Strings[] property,
  a read-write Text property, an event property and host exceptions. }
var
  L: TStrings;
  Changes: Integer;
  I: Integer;

procedure ListChanged(Sender: TObject);
begin
  Inc(Changes);
end;

begin
  L := TStrings.Create;
  WriteLn(L.ClassName, ' ', L is TStringList);
  L.Add('pear');
  L.Add('apple');
  WriteLn(L.Add('fig'), ' ', L.Count, ' ', L[0], ' ', L.Strings[1]);
  L[0] := 'plum';
  WriteLn(L.IndexOf('plum'), ' ', L.IndexOf('nut'));
  (L as TStringList).OnChange := ListChanged;
  TStringList(L).Sort;
  for I := 0 to L.Count - 1 do
    Write(L[I], ' ');
  WriteLn;
  L.Text := 'a' + #10 + 'b';
  L.Delete(0);
  WriteLn(L.Count, ' ', L[0], ' changes: ', Changes);
  TStringList(L).OnChange := nil;
  L.Clear;
  WriteLn('after nil handler: ', Changes, ' ', Assigned(TStringList(L).OnChange));
  try
    WriteLn(L[5]);
  except
    on E: EListError do WriteLn(E.ClassName, ': ', E.Message);
  end;
  try
    HostFail('host says no');
  except
    on E: EHostError do WriteLn('caught ', E.ClassName, ' ', E.Message);
  end;
  try
    raise EHostError.Create('from the script');
  except
    on E: Exception do WriteLn(E.ClassName, ' ', E.Message);
  end;
  WriteLn(MaxItems, ' ', DefaultCaption);
  L.Free;
  L.Free;
end.
