// The self-contained page of a trace; see html_report.h.
#include "html_report.h"

#include <inttypes.h>

#include "exchange_text.h"
#include "json_export.h"
#include "summary_printer.h"
#include "trace_format.h"

namespace trace_tools {

namespace {

const double kNsPerMs = 1e6;

const char kHead[] = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'">
<script>window.onerror=function(){var b=document.body||document.documentElement;b.dataset.errors=String(Number(b.dataset.errors||0)+1);};</script>
<style>
body{font:13px sans-serif;margin:16px;color:#222}
h2{font-size:15px;margin:18px 0 6px}
svg{background:#fafafa;border:1px solid #ddd}
.axis{stroke:#ccc}.lbl{font-size:11px;fill:#444}.span{stroke:#8ab;stroke-width:2}
.m-req{fill:#246}.m-ans{fill:#2a2}.m-ans.bad{fill:#d80}.m-to{stroke:#c00;stroke-width:2;fill:none}
.m-late{fill:#e70}.m-cb{fill:#777}.m-bar{fill:#58a}
.unc{fill:#2a2;fill-opacity:.12;stroke:#2a2}.m-fix{fill:#2a2}
.hepe{fill:#36c;fill-opacity:.10;stroke:#36c;stroke-dasharray:3 2}.m-inj{fill:#36c}
#legend span{margin-right:14px}
</style>
<title>)";

const char kScript[] = R"(<script>
(function(){
var NS="http://www.w3.org/2000/svg";
function el(p,n,a,c){var e=document.createElementNS(NS,n);for(var k in a)e.setAttribute(k,a[k]);if(c)e.setAttribute("class",c);p.appendChild(e);return e;}
function svg(id,w,h){return el(document.getElementById(id),"svg",{width:w,height:h,viewBox:"0 0 "+w+" "+h});}
function txt(p,x,y,s){var t=el(p,"text",{x:x,y:y},"lbl");t.textContent=s;return t;}
var X=R.filter(function(r){return r.k==="x";}),L=R.filter(function(r){return r.k==="l";}),
    C=R.filter(function(r){return r.k==="e"||r.k==="r";});
function tname(r){return r.t===null?"?":String(r.t);}
var threads=[];X.forEach(function(r){if(threads.indexOf(tname(r))<0)threads.push(tname(r));});
var rows=threads.map(function(t){return "thread "+t;}).concat(["nobody's answers","callbacks"]);
var tmax=1;R.forEach(function(r){tmax=Math.max(tmax,r.q+(r.k==="x"&&r.a===null?1000:0),r.a||0);});
var W=1000,RH=26,LW=120,tl=svg("timeline",W,rows.length*RH+24);
rows.forEach(function(n,i){txt(tl,4,i*RH+17,n);el(tl,"line",{x1:LW,x2:W-10,y1:i*RH+13,y2:i*RH+13},"axis");});
txt(tl,LW,rows.length*RH+16,"0 ms");txt(tl,W-80,rows.length*RH+16,tmax.toFixed(0)+" ms");
function x(ms){return LW+(W-LW-10)*ms/tmax;}
X.forEach(function(r){var y=threads.indexOf(tname(r))*RH+13;
  el(tl,"rect",{x:x(r.q)-1,y:y-8,width:3,height:16},"m-req");
  if(r.a!==null){el(tl,"line",{x1:x(r.q),x2:x(r.a),y1:y,y2:y},"span");el(tl,"circle",{cx:x(r.a),cy:y,r:4},"m-ans"+(r.s!==0?" bad":""));}
  else{var tx=x(r.q+1000);el(tl,"path",{d:"M"+(tx-4)+","+(y-4)+"l8,8m0,-8l-8,8"},"m-to");}});
L.forEach(function(r){el(tl,"circle",{cx:x(r.q),cy:threads.length*RH+13,r:4},"m-late");});
C.forEach(function(r){el(tl,"rect",{x:x(r.q)-3,y:(threads.length+1)*RH+10,width:6,height:6},"m-cb");});
var trips=X.filter(function(r){return r.a!==null;}).map(function(r){return r.a-r.q;});
var hmax=Math.max.apply(null,trips.concat([1])),B=20,bins=[];for(var i=0;i<B;i++)bins.push(0);
trips.forEach(function(t){bins[Math.min(B-1,Math.floor(t/hmax*B))]++;});
var most=Math.max.apply(null,bins.concat([1])),hs=svg("histogram",W,180);
bins.forEach(function(n,i){if(n===0)return;var h=140*n/most;var b=el(hs,"rect",{x:40+i*(W-60)/B,y:150-h,width:(W-60)/B-2,height:h},"m-bar");
  var t=el(b,"title",{});t.textContent=n+" round trips";});
txt(hs,40,170,"0 ms");txt(hs,W-80,170,hmax.toFixed(1)+" ms");txt(hs,4,20,most+"");
var P=X.filter(function(r){return r.f||r.i;});
var lat0=0,lon0=0,span=1e-3;
if(P.length){var la=[],lo=[];P.forEach(function(r){var p=r.f||r.i;la.push(p[0]);lo.push(p[1]);});
  var a=Math.min.apply(null,la),b=Math.max.apply(null,la),c=Math.min.apply(null,lo),d=Math.max.apply(null,lo);
  lat0=(a+b)/2;lon0=(c+d)/2;var k=Math.cos(lat0*Math.PI/180)||1;span=Math.max(b-a,(d-c)*k,1e-3);
  var rmax=0;P.forEach(function(r){rmax=Math.max(rmax,(r.f||r.i)[2]);});span+=2.2*rmax/111320;}
var M=500,mp=svg("map",M,M),kx=Math.cos(lat0*Math.PI/180)||1,s=(M-40)/(span*1.1);
function px(lon){return M/2+(lon-lon0)*kx*s;}function py(lat){return M/2-(lat-lat0)*s;}
P.forEach(function(r){var p=r.f||r.i,rad=Math.max(1,p[2]/111320*s),cx=px(p[1]),cy=py(p[0]);
  if(r.f){el(mp,"circle",{cx:cx,cy:cy,r:rad},"unc");var m=el(mp,"circle",{cx:cx,cy:cy,r:3},"m-fix");
    el(m,"title",{}).textContent="call "+r.c+": "+p[0].toFixed(7)+" "+p[1].toFixed(7)+" \u00b1"+p[2]+" m";}
  else{el(mp,"circle",{cx:cx,cy:cy,r:rad},"hepe");var q=el(mp,"rect",{x:cx-3,y:cy-3,width:6,height:6},"m-inj");
    el(q,"title",{}).textContent="call "+r.c+": injected "+p[0].toFixed(7)+" "+p[1].toFixed(7)+" hepe "+p[2]+" m, "+p[3]+" access points";}});
txt(mp,6,M-8,(span*111320*1.1).toFixed(0)+" m across");
var d=document.body.dataset;
function n(c){return String(document.querySelectorAll("."+c).length);}
d.requests=n("m-req");d.answers=n("m-ans");d.timeouts=n("m-to");d.late=n("m-late");d.callbacks=n("m-cb");
d.fixes=n("m-fix");d.injections=n("m-inj");d.bars=n("m-bar");
document.getElementById("counts").textContent=X.length+" requests, "+trips.length+" answered, "+
  (X.length-trips.length)+" without an answer, "+L.length+" answers nobody got, "+C.length+" callbacks"+
  (END.damage?"; the trace stops at offset "+END.offset+": "+END.damage:"");
d.drawn="yes";
})();
</script>
</body></html>
)";

void put_ms(double value, FILE* out) { put_json_number(value, 3, out); }

}  // namespace

HtmlReport::HtmlReport(FILE* out, FILE* err, const char* title) : out(out), err(err) {
  fputs(kHead, out);
  put_html(title, out);
  fputs("</title></head><body>\n<h1 style=\"font-size:17px\">", out);
  put_html(title, out);
  fputs("</h1>\n<p id=\"counts\"></p>\n"
        "<div id=\"legend\"><span style=\"color:#246\">| request</span><span style=\"color:#2a2\">&#9679; answer</span>"
        "<span style=\"color:#d80\">&#9679; answer with a failure status</span><span style=\"color:#c00\">&#10005; time-out"
        "</span><span style=\"color:#e70\">&#9679; late or unsolicited answer</span><span style=\"color:#777\">&#9632; "
        "event or error callback</span></div>\n"
        "<h2>Timeline per thread</h2><div id=\"timeline\"></div>\n"
        "<h2>Round trips</h2><div id=\"histogram\"></div>\n"
        "<h2>Fixes (green, with uncertainty) and injected positions (blue, with HEPE)</h2><div id=\"map\"></div>\n"
        "<script>\nvar R=[\n",
        out);
}

double HtmlReport::ms(int64_t ns) const { return static_cast<double>(ns - start_ns) / kNsPerMs; }

void HtmlReport::exchange(const ombrix_trace::Exchange& e) {
  fputs("{k:\"x\",t:", out);
  if (e.has_thread) fprintf(out, "%" PRIu32, e.thread); else fputs("null", out);
  fprintf(out, ",c:%" PRIu64 ",id:%" PRIu32 ",q:", e.call, e.id);
  put_ms(ms(e.request_ns), out);
  fputs(",a:", out);
  if (e.answered) put_ms(ms(e.answer_ns), out); else fputs("null", out);
  fprintf(out, ",s:%" PRId32, e.answered ? e.status : 0);
  FixView fix;
  InjectionView injected;
  if (fix_of(e, &fix) && fix.position_valid) {
    fputs(",f:[", out);
    put_json_number(fix.latitude, 7, out);
    fputc(',', out);
    put_json_number(fix.longitude, 7, out);
    fputc(',', out);
    put_json_number(fix.uncertainty_valid ? fix.uncertainty : 0.0, 1, out);
    fputc(']', out);
  } else if (injection_of(e, &injected) && injected.position_valid) {
    fprintf(out, ",i:[%.7f,%.7f,%" PRIu32 ",%d]", injected.latitude, injected.longitude, injected.hepe,
            injected.ap_count);
  }
  fputs("},\n", out);
}

void HtmlReport::lateAnswer(const ombrix_trace::LateAnswer& late) {
  fprintf(out, "{k:\"l\",id:%" PRIu32 ",c:%" PRIu64 ",q:", late.card->id, late.for_call);
  put_ms(ms(late.card->time_ns), out);
  fputs("},\n", out);
}

void HtmlReport::callback(const ombrix_trace::TraceCard& card, const ombrix_trace::TraceSession& session) {
  (void)session;
  fprintf(out, "{k:\"%s\",id:%" PRIu32 ",q:", card.kind == kTraceEvent ? "e" : "r", card.id);
  put_ms(ms(card.time_ns), out);
  fputs("},\n", out);
}

void HtmlReport::end(uint64_t cards, const char* damage, uint64_t offset, bool torn) {
  fprintf(out, "];\nvar END={cards:%" PRIu64 ",damage:", cards);
  if (damage != nullptr) {
    // Our own reason text, but written as a JSON string all the same.
    fputc('"', out);
    put_json(damage, out);
    fprintf(out, "\",offset:%" PRIu64 "};\n</script>\n", offset);
  } else {
    fputs("null,offset:0};\n</script>\n", out);
  }
  fputs(kScript, out);
  report_end(cards, damage, offset, torn, err);
}

}  // namespace trace_tools
