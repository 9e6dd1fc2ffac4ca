/*
 * Makes the page the phones load and the policy header that lets a browser run it. MakePage joins
 * the style and script constants into one HTML text, and RequestPagePolicy hashes the same two
 * constants, so page and policy agree only while both take them unchanged. In the browser the
 * script searches, a tap on a row picks the song and opens the form, the button posts the request,
 * and the ticket that comes back is used to ask for its state.
 */
#include "requests/ui/request_page.h"

#include <QCryptographicHash>

namespace trovela {

namespace {

// Every text from the server goes in with textContent: a title or a name can never become
// markup.
constexpr char kStyle[] = R"css(
body{font-family:sans-serif;margin:0;padding:12px;background:#111;color:#eee;max-width:640px}
h1{font-size:1.3em;margin:0 0 8px}
input,button{font-size:1.1em;padding:8px;margin:4px 0;box-sizing:border-box;width:100%}
button{background:#2a6;color:#fff;border:0;border-radius:6px}
ul{list-style:none;padding:0;margin:8px 0}
li{padding:10px 6px;border-bottom:1px solid #333}
li.chosen{background:#264}
.artist{color:#aaa;font-size:.9em;display:block}
.number{color:#8c8;margin-right:6px}
#message{margin:10px 0;font-weight:bold}
.hidden{display:none}
)css";

// Only the latest successful request is followed: a new ticket replaces the old one, and the old
// timer is cleared first, or two would poll side by side. The state is asked at once and then
// every 5000 ms; a failed poll is passed over, since the next one tries again. With songsBefore 2
// and waitMinutes 9 the phone reads "Accepted. Songs before yours: 2 (about 9 min)." Storage
// access is wrapped because a browser may refuse it, which costs only the remembered name.
constexpr char kScript[] = R"js(
(function(){
'use strict';
var chosen=null, ticket=null, poll=null;
function $(id){return document.getElementById(id);}
function show(text){$('message').textContent=text;}
function row(song){
  var li=document.createElement('li');
  li.setAttribute('data-id',song.id);
  if(song.number){var n=document.createElement('span');n.className='number';n.textContent=song.number;li.appendChild(n);}
  var t=document.createElement('span');t.className='title';t.textContent=song.title;li.appendChild(t);
  var a=document.createElement('span');a.className='artist';a.textContent=song.artist;li.appendChild(a);
  li.addEventListener('click',function(){
    var old=document.querySelector('li.chosen'); if(old) old.className='';
    li.className='chosen'; chosen=song;
    $('chosen').textContent=(song.number?song.number+'  ':'')+song.title+(song.artist?' \u2014 '+song.artist:'');
    $('form').className='';
  });
  return li;
}
function search(){
  var q=$('query').value;
  fetch('/api/search?q='+encodeURIComponent(q)).then(function(r){return r.json();}).then(function(j){
    var list=$('results'); while(list.firstChild) list.removeChild(list.firstChild);
    j.songs.forEach(function(s){list.appendChild(row(s));});
    $('more').className=j.more?'':'hidden';
    $('codebox').className=j.codeRequired?'':'hidden';
    if(!j.songs.length) show('No song found.'); else show('');
  }).catch(function(){show('The song book cannot be reached.');});
}
function state(){
  if(!ticket) return;
  fetch('/api/request/'+ticket).then(function(r){return r.json();}).then(function(j){
    var text={waiting:'Waiting for the host.',accepted:'Accepted.',refused:'Refused by the host.',unknown:'Unknown request.'}[j.state]||'';
    if(j.state==='accepted'&&typeof j.songsBefore==='number'){
      text+=j.songsBefore===0?' You are next!':' Songs before yours: '+j.songsBefore+' (about '+j.waitMinutes+' min).';
    }
    $('state').textContent=text;
  }).catch(function(){});
}
function send(){
  if(!chosen){show('Choose a song first.');return;}
  var name=$('name').value;
  try{localStorage.setItem('singer',name);}catch(e){}
  fetch('/api/request',{method:'POST',headers:{'Content-Type':'application/json'},
    body:JSON.stringify({name:name,song:chosen.id,code:$('code').value})})
  .then(function(r){return r.json();}).then(function(j){
    show(j.message);
    if(j.ok){ticket=j.ticket;state();if(poll)clearInterval(poll);poll=setInterval(state,5000);}
  }).catch(function(){show('The request could not be sent.');});
}
$('searchform').addEventListener('submit',function(e){e.preventDefault();search();});
$('send').addEventListener('click',function(e){e.preventDefault();send();});
try{$('name').value=localStorage.getItem('singer')||'';}catch(e){}
search();
})();
)js";

// Gives a policy source: the 32 bytes of the SHA-256 as 44 base64 characters, in the quotes the
// policy syntax wants. The browser hashes the exact text between the tags, so even the newline
// that opens each raw string counts.
QByteArray Hash(const char* text) {
    return "'sha256-" +
           QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Sha256).toBase64() + "'";
}

TRequestPage MakePage() {
    TRequestPage page;
    page.style = kStyle;
    // Goes into the page unescaped, so the script must never contain a closing script tag, even
    // inside a string.
    page.script = kScript;
    // The ids are those the script looks up, and the script comes last in the body because it uses
    // those elements as soon as it runs. Elements are hidden by class, as the policy's hashes do
    // not cover style attributes.
    page.html = QByteArray(
                    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                    "<title>Song requests</title><style>") +
                page.style +
                "</style></head><body>"
                "<h1>Request a song</h1>"
                "<form id=\"searchform\"><input id=\"query\" type=\"search\" maxlength=\"100\" "
                "placeholder=\"Title, artist or number\" autocomplete=\"off\">"
                "<button id=\"search\" type=\"submit\">Search</button></form>"
                "<ul id=\"results\"></ul><p id=\"more\" class=\"hidden\">More songs match: "
                "type more of the title.</p>"
                "<div id=\"form\" class=\"hidden\"><p id=\"chosen\"></p>"
                "<input id=\"name\" maxlength=\"40\" placeholder=\"Your name\" autocomplete=\"nickname\">"
                "<div id=\"codebox\" class=\"hidden\"><input id=\"code\" inputmode=\"numeric\" "
                "maxlength=\"4\" placeholder=\"Code shown on the screen\"></div>"
                "<button id=\"send\" type=\"button\">Request this song</button></div>"
                "<p id=\"message\"></p><p id=\"state\"></p>"
                "<script>" +
                page.script + "</script></body></html>";
    return page;
}

}  // namespace

const TRequestPage& RequestPage() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TRequestPage page = MakePage();
    return page;
}

QByteArray RequestPagePolicy() {
    // What is not listed falls under default-src 'none'. The script's fetch calls need connect-src
    // 'self'; the search form works despite form-action 'none' because its submit handler cancels
    // the submit and fetches instead.
    return "default-src 'none'; script-src " + Hash(kScript) + "; style-src " + Hash(kStyle) +
           "; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
           "frame-ancestors 'none'";
}

}  // namespace trovela
